#pragma once
// The location tree: a Qt model and view over the wizard's tree of places
// (wizard/place_tree.h), which keeps the nodes, their facts and their tri-state
// ticks. Folders are shown by name as file managers sort them (case-insensitive,
// numbers by value: "v2" before "V10"); the folders of virtual file systems are
// not offered.
#include <QAbstractItemModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "wizard/place_tree.h"

class LocationModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kPathColumn, kCapacityColumn, kFreeSpaceColumn, kColumnCount };
    enum IconIndex {
        kDriveIcon = tarnwell::kDriveIcon,
        kFolderIcon = tarnwell::kFolderIcon,
        kFolderOpenIcon = tarnwell::kFolderOpenIcon,
        kHomeIcon = tarnwell::kHomeIcon,
        kIconCount = tarnwell::kPlaceIconCount
    };
    using LocationRecord = tarnwell::LocationRecord;

    explicit LocationModel(QObject* parent = nullptr);
    ~LocationModel() override;

    // One uninitialised top-level node per root, in the given order, after a node
    // of its own for `home` (a folder, without its trailing '/') when given and not
    // a root itself. Folders in `notOffered` are left out wherever they appear.
    void setDrives(const std::vector<std::string>& roots, const std::string& home = {},
                   std::vector<std::string> notOffered = {});
    // Ticked nodes, depth-first, each node before its descendants.
    std::vector<std::string> CollectSelectedPaths() const;

    // The node's record, initialising the node first if needed; null for the root.
    const LocationRecord* record(const QModelIndex& index) const;
    bool isInitialised(const QModelIndex& index) const;
    bool childrenRead(const QModelIndex& index) const;
    const QIcon& icon(int index) const;
    const QIcon& linkOverlay() const { return linkOverlay_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const tarnwell::PlaceTree& tree() const { return tree_; }

signals:
    // Rows that were shown with a provisional expand button turned out to have none.
    void buttonsSettled();

private:
    using Node = tarnwell::PlaceNode;
    Node* nodeOf(const QModelIndex& index) const;
    Node* initNode(Node* node) const;
    void emitSubtreeChanged(Node* node);
    void refreshButtons();

    tarnwell::PlaceTree tree_;
    // Nodes the view was told "maybe" has children before they were initialised.
    mutable std::unordered_set<const Node*> guessedButtons_;
    std::vector<QIcon> icons_;
    QIcon linkOverlay_;
    mutable std::vector<QPersistentModelIndex> pendingButtons_;
};

// Draws the cell texts: the focused cell in the highlight-text colour, compressed
// items in blue, texts too wide for their cell shortened with "...".
class LocationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LocationDelegate(QTreeView* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* tree_;
};

// The longest leading part of `text` that, followed by "...", fits in `room`
// pixels, with "..." appended; empty when "..." alone does not fit.
QString ShortenText(const QString& text, const QFontMetrics& metrics, int room);

class LocationTree : public QTreeView {
    Q_OBJECT
public:
    explicit LocationTree(QWidget* parent = nullptr);

    void setDrives(const std::vector<std::string>& roots, const std::string& home = {},
                   std::vector<std::string> notOffered = {});
    std::vector<std::string> CollectSelectedPaths() const;
    LocationModel* locationModel() const { return model_; }

private slots:
    // Brings the children of a node just expanded into view, the node staying in sight.
    void ShowChildren(const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LocationModel* model_;
};
