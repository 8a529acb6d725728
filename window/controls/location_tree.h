#pragma once
// The location tree: fixed drives and their folders with tri-state check boxes,
// read lazily. Each node keeps one LocationRecord record; a node is initialised
// the first time the view asks about it, and a folder's sub-folders are read once,
// at its first expansion, never re-read. They are shown by name as file managers
// sort them (case-insensitive, numbers by value: "v2" before "V10"); the folders
// of virtual file systems are not offered.
//
// Check tracking: a click ticks (or, on a ticked box, clears) the node and every
// descendant that exists and has been initialised; ancestors then show ticked,
// cleared or mixed from their initialised children. Children created later start
// cleared and leave their parent's state alone. Links to folders have no box and are
// left out of all of this, so no tick ever reaches through a link to another place.
#include <QAbstractItemModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LocationRecord {
    std::string ItemPath;  // bytes; drive roots keep their '/', folders have none
    QString ShownName;     // for display only: invalid UTF-8 shows replacement characters
    uint32_t ShellFlags = 0;
    int OpenIcon = -1;     // index into LocationModel::icon(); -1 draws none
    int ClosedIcon = -1;
    std::string CapacityText;   // drives only
    std::string FreeSpaceText;  // drives only
};

class LocationModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kPathColumn, kCapacityColumn, kFreeSpaceColumn, kColumnCount };
    enum IconIndex { kDriveIcon, kFolderIcon, kFolderOpenIcon, kHomeIcon, kIconCount };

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

signals:
    // Rows that were shown with a provisional expand button turned out to have none.
    void buttonsSettled();

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    Node* initNode(Node* node) const;
    void emitSubtreeChanged(Node* node);
    void refreshButtons();

    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<std::string> notOffered_;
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
