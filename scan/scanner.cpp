#include "scan/scanner.h"
#include "scan/folder_lister.h"
#include "scan/places.h"

#include "platform/folder.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/trash_folders.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwell {

namespace {

using platform::EntryType;
using platform::FileId;
using platform::Folder;
using platform::Links;

// Folders opened and listed ahead of the one being handed out, at most. The walk
// waits on one folder at a time (a large one, a cold disk, a reader that lost its
// core to another program); this many more keep every reader busy meanwhile.
// What they hold is their matching files and their sub-folders' names, a few
// hundred bytes each, so memory follows this window, not the tree.
constexpr size_t kAhead = 256;

// Listed folders kept open to open their remaining sub-folders from, at most.
// Beyond it, those whose turn comes last (the ones highest up) give their
// descriptor back and are opened again from an open folder above them, each
// step checked, when their turn comes. With the folders being opened (one per
// thread), a walk holds about this many plus a few descriptors: well within the
// usual limit of 1024, beside what the window itself holds, however deep the tree.
constexpr size_t kOpenWaiting = 96;

// Threads beyond this many only contend for the same disk.
constexpr unsigned kMostThreads = 16;

// A folder of the walk, from the moment it is given out to be opened until the
// walk has handed out it and everything below it.
struct Node {
    Node* parent = nullptr;     // none for a selected place
    std::string name;           // its bare name; a place's path as given
    uint64_t listedIno = 0;     // as its parent's listing gave it
    uint32_t depth = 0;
    uint32_t index = 0;         // among its parent's sub-folders, in listing order
    bool ready = false;         // opened and listed, or found not to be walked
    bool entered = false;       // ready and to be walked: its rows and sub-folders count
    bool exact = false;         // its file system's listings give identities
    bool nearAutomount = false; // a pending automount point lies below it
    bool kept = false;          // on the keep list: not entered
    const KeptPaths::Step* keep = nullptr;  // its step of the keep list, when kept paths lie below it
    int error = 0;              // errno of an open or a listing that failed: not searched, or not in full
    Folder folder;              // open while sub-folders are left to open from it
    FileId id;                  // exact (see Visit)
    ListedFolder listed;
    size_t next = 0;            // offset in listed.children of the next sub-folder to give out
    uint32_t given = 0;         // sub-folders given out so far
    uint32_t opening = 0;       // of them, being opened through `folder` now
    Node* firstKid = nullptr;   // given out, not yet handed on, in order
    Node* lastKid = nullptr;
    Node* nextSibling = nullptr;
    // The emitter's.
    size_t pathLen = 0;
    std::shared_ptr<const FoundFolder> found;

    bool SubfoldersLeft() const { return next < listed.children.size(); }
};

// Whether a's next sub-folder comes before b's in the walk's order: a folder's
// sub-folders come before the remaining ones of every folder above it.
bool WalksBefore(const Node* a, const Node* b) {
    if (a == b) return false;
    const Node* x = a;
    const Node* y = b;
    while (x->depth > y->depth) x = x->parent;
    while (y->depth > x->depth) y = y->parent;
    if (x == y) return a->depth > b->depth;
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x->index < y->index;
}

// Folders in the walk's order, the first to come last (taken from the back).
class WalkQueue {
public:
    void Insert(Node* n) {
        auto at = std::lower_bound(nodes_.begin(), nodes_.end(), n, [](Node* a, Node* b) { return WalksBefore(b, a); });
        nodes_.insert(at, n);
    }
    void Erase(Node* n) {
        auto it = std::find(nodes_.rbegin(), nodes_.rend(), n);
        if (it != nodes_.rend()) nodes_.erase(std::next(it).base());
    }
    bool empty() const { return nodes_.empty(); }
    size_t size() const { return nodes_.size(); }
    Node* First() const { return nodes_.back(); }
    // From the last in the walk's order on.
    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

private:
    std::vector<Node*> nodes_;
};

class Walker {
public:
    Walker(const MaskSet& masks, const std::atomic<bool>& running, const ScanCallbacks& cb)
        : masks_(masks), running_(running), cb_(cb), lister_(masks, cb.modifiedBeforeNs) {
        lastFlush_ = std::chrono::steady_clock::now();
        mounts_ = platform::ReadMountTable();
        automounts_ = platform::PendingAutomounts(mounts_);
    }

    ~Walker() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& t : readers_) t.join();
    }

    ScanResult Run(const std::vector<std::string>& places) {
        FindKeptOut(places);
        // By default one reader per core besides this thread: a walk on a cold disk
        // waits for the disk more than for a core.
        unsigned threads = cb_.threads ? cb_.threads : std::thread::hardware_concurrency() + 1;
        // This thread walks and reads; the others only read, ahead of it.
        for (unsigned i = 1; i < std::min(threads, kMostThreads); ++i) readers_.emplace_back([this] { Read(); });
        for (size_t i = 0; i < places.size(); ++i) WalkPlace(places[i], static_cast<uint32_t>(i));
        Flush();
        result_.stopped = !running_.load(std::memory_order_relaxed);
        return std::move(result_);
    }

private:
    // The Trash folders matter only where the walk goes: the home trash, and the
    // top-directory trashes of the file systems that hold a selected place. Those
    // of file systems met inside a place are hidden folders, never entered, so
    // other mounts (a stalled network share among them) are not touched.
    void FindKeptOut(const std::vector<std::string>& places) {
        std::vector<platform::MountInfo> holding;
        for (const std::string& place : places) {
            std::string real = platform::RealPath(place);
            for (const auto& m : mounts_) {
                bool holds = m.target == "/" || real == m.target ||
                             (real.size() > m.target.size() && real.compare(0, m.target.size(), m.target) == 0 &&
                              real[m.target.size()] == '/');
                if (holds && !real.empty()) holding.push_back(m);
            }
        }
        std::vector<std::string> keepOut = platform::UserTrashFolders(holding);
        keepOut.insert(keepOut.end(), cb_.keepOut.begin(), cb_.keepOut.end());
        for (const std::string& path : keepOut) {
            platform::FileStatus st;
            std::string real = platform::RealPath(path);
            if (!real.empty() && platform::StatusOf(real, Links::kFollow, st) && st.type == EntryType::Folder)
                keepOut_.push_back(KeptOut{st.id, std::string(BaseName(real))});
        }
    }

    // --- The walk in order, on the calling thread ---

    void WalkPlace(const std::string& place, uint32_t number) {
        const KeptPaths::Step* keep = nullptr;
        if (cb_.keep) {
            bool covered;
            keep = cb_.keep->Find(place, covered);
            if (covered) {
                ++result_.keptOut;
                return;
            }
        }
        Folder folder = Folder::Open(place, Links::kFollow);
        FileId id;
        if (!folder || !folder.Identity(id)) {
            UnreachablePlace u{place, errno};
            result_.unreachable.push_back(u);
            if (cb_.unreachable) cb_.unreachable(u);
            return;
        }
        bool exact = false;
        if (IsVirtual(folder, id.dev, exact) || InsideKeptOut(folder, id)) return;
        Node* root = NewNode();
        root->name = place;
        root->index = number;
        root->id = id;
        root->exact = exact;
        root->nearAutomount = AutomountBelow(place);
        root->keep = keep && keep->holdsKept() ? keep : nullptr;
        root->folder = std::move(folder);
        root->error = lister_.List(root->folder, root->listed);
        root->ready = root->entered = true;
        path_ = place;
        root->pathLen = path_.size();
        stack_.push_back(root);
        {
            std::unique_lock lock(mutex_);
            Publish(*root, closing_);
            CloseOutside(closing_, lock);
        }
        Emit(*root);
        if (root->error) Unsearched(path_, root->error);
        while (!stack_.empty()) {
            Node& top = *stack_.back();
            Node* child = running_.load(std::memory_order_relaxed) ? NextChild(top) : nullptr;
            if (!child) {
                Pop();
                continue;
            }
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += child->name;
            if (!child->entered) {
                if (child->kept) ++result_.keptOut;
                if (child->error) Unsearched(path_, child->error);
                path_.resize(top.pathLen);
                Release(child);
                continue;
            }
            child->pathLen = path_.size();
            stack_.push_back(child);
            Emit(*child);
            if (child->error) Unsearched(path_, child->error);
        }
    }

    // The next sub-folder of `folder`, opened and listed, taken off its list; null
    // when none is left. While a reader still works on it, this thread does the
    // first work there is rather than wait: on a busy machine a thread woken up
    // may wait long for a core.
    Node* NextChild(Node& folder) {
        std::unique_lock lock(mutex_);
        Node* kid = folder.firstKid;
        while (!kid || !kid->ready) {
            if (failure_) std::rethrow_exception(failure_);
            Node* work = !kid ? Give(folder) : WorkThere() ? Give(*waiting_.First()) : nullptr;
            if (!kid && !work) return nullptr;  // none left
            if (work) {
                lock.unlock();
                Visit(*work, lister_);
                lock.lock();
                Publish(*work, closing_);
                CloseOutside(closing_, lock);
            } else {
                awaited_ = kid;
                ready_.wait(lock, [&] { return kid->ready || failure_ || WorkThere(); });
                awaited_ = nullptr;
            }
            kid = folder.firstKid;
        }
        folder.firstKid = kid->nextSibling;
        if (!folder.firstKid) folder.lastKid = nullptr;
        --ahead_;
        ResumeWhenRoom();
        return kid;
    }

    // Whether a folder can be given out now. Under the lock.
    bool WorkThere() const {
        return !waiting_.empty() && !full_ && running_.load(std::memory_order_relaxed);
    }

    // Readers stopped by a full window go on once a good part of it is free again,
    // not for every folder handed on: each wake-up may cost a switch of threads.
    void ResumeWhenRoom() {
        if (!full_ || ahead_ > kAhead * 3 / 4) return;
        full_ = false;
        if (idleReaders_ > 0) work_.notify_all();
    }

    // Rows for the folder just entered, then the status when it is time.
    void Emit(Node& node) {
        ListedFolder& listed = node.listed;
        if (node.keep && !listed.hits.empty()) DropKept(*node.keep, listed);
        if (!listed.hits.empty()) {
            auto folder = FolderAt(stack_.size() - 1);
            for (const ListedFolder::Hit& h : listed.hits) {
                const ListedFolder::File& f = listed.files[h.file];
                FoundFileEntry row;
                row.name.assign(listed.names, f.nameOffset, f.nameLen);
                row.folder = folder;
                row.size = f.size;
                row.dev = f.dev;
                row.ino = f.ino;
                row.birthNs = f.birthNs;
                row.modifiedNs = f.modifiedNs;
                row.owner = f.owner;
                row.link = f.link;
                row.mask = h.mask;
                pending_.push_back(std::move(row));
                ++result_.filesFound;
                result_.foundBytes += f.size;
            }
            listed.ClearFiles();  // the sub-folders' names stay while the walk is below it
        }
        MaybeFlush();
    }

    // Kept files leave before they become rows; each counts once, however many
    // masks matched it.
    void DropKept(const KeptPaths::Step& folder, ListedFolder& listed) {
        std::vector<bool> kept(listed.files.size(), false);
        bool any = false;
        for (size_t i = 0; i < listed.files.size(); ++i) {
            const ListedFolder::File& f = listed.files[i];
            const KeptPaths::Step* step = folder.Child(std::string_view(listed.names).substr(f.nameOffset, f.nameLen));
            if (step && step->kept()) {
                kept[i] = true;
                any = true;
                ++result_.keptOut;
            }
        }
        if (any) std::erase_if(listed.hits, [&](const ListedFolder::Hit& h) { return kept[h.file]; });
    }

    // The folder record of stack_[i], with those of the folders above it.
    std::shared_ptr<const FoundFolder> FolderAt(size_t i) {
        Node& node = *stack_[i];
        if (!node.found) {
            auto folder = std::make_shared<FoundFolder>();
            folder->path.assign(path_, 0, node.pathLen);
            if (i > 0) folder->parent = FolderAt(i - 1);
            folder->dev = node.id.dev;
            folder->ino = node.id.ino;
            node.found = std::move(folder);
        }
        return node.found;
    }

    void Unsearched(const std::string& path, int error) {
        UnreachablePlace u{path, error};
        if (cb_.unsearched) cb_.unsearched(u);
        result_.unsearched.push_back(std::move(u));
    }

    void Pop() {
        Node* node = stack_.back();
        stack_.pop_back();
        if (!stack_.empty()) path_.resize(stack_.back()->pathLen);
        Release(node);
    }

    // --- Reading ahead: the readers' loop and what it shares with the walk ---

    void Read() {
        FolderLister lister(masks_, cb_.modifiedBeforeNs);
        std::vector<Folder> closing;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idleReaders_;
            work_.wait(lock, [&] { return quit_ || WorkThere(); });
            --idleReaders_;
            if (quit_) return;
            Node* kid = Give(*waiting_.First());
            if (!kid) continue;
            lock.unlock();
            try {
                Visit(*kid, lister);
            } catch (...) {
                lock.lock();
                if (!failure_) failure_ = std::current_exception();
                quit_ = true;
                ready_.notify_all();
                return;
            }
            lock.lock();
            Publish(*kid, closing);
            CloseOutside(closing, lock);
        }
    }

    // Gives out the next sub-folder of `parent` to be opened through it (reopening
    // it first when it gave its descriptor back). Under the lock.
    Node* Give(Node& parent) {
        if (!parent.SubfoldersLeft()) return nullptr;
        if (!parent.folder && !Reopen(parent)) {
            // Moved away meanwhile: leave the rest of it.
            parent.next = parent.listed.children.size();
            waiting_.Erase(&parent);
            return nullptr;
        }
        Node* kid = NewNode();
        std::memcpy(&kid->listedIno, parent.listed.children.data() + parent.next, sizeof kid->listedIno);
        const char* name = parent.listed.children.c_str() + parent.next + sizeof kid->listedIno;
        kid->name.assign(name);
        parent.next += sizeof kid->listedIno + kid->name.size() + 1;
        kid->parent = &parent;
        kid->depth = parent.depth + 1;
        kid->index = parent.given++;
        if (parent.lastKid) parent.lastKid->nextSibling = kid;
        else parent.firstKid = kid;
        parent.lastKid = kid;
        ++parent.opening;
        if (++ahead_ >= kAhead) full_ = true;
        if (!parent.SubfoldersLeft()) {
            waiting_.Erase(&parent);
            open_.Erase(&parent);
        }
        return kid;
    }

    // Opens and lists `node` below its parent, as the walk does on entering a
    // folder: not through a link, not into a pending automount point, a kept
    // folder, a Trash folder or the junk folder, and across a mount not into a
    // virtual file system or a folder already open above (a bind mount inside itself). Sets
    // `entered` when the folder is to be walked. Outside the lock: the parent
    // stays open while `opening` counts this.
    void Visit(Node& node, FolderLister& lister) {
        const Node& parent = *node.parent;
        if (parent.keep) {
            const KeptPaths::Step* step = parent.keep->Child(node.name);
            if (step && step->kept()) {
                node.kept = true;
                return;
            }
            node.keep = step && step->holdsKept() ? step : nullptr;
        }
        if (parent.nearAutomount) {
            std::string path = PathOf(node);
            if (walk_rules::IsAutomountPoint(path, automounts_)) return;
            node.nearAutomount = AutomountBelow(path);
        }
        bool sameMount;
        Folder folder = parent.folder.OpenChild(node.name.c_str(), sameMount);
        if (!folder) {
            // Gone or replaced by something that is no folder since the listing:
            // nothing there is left unsearched.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) node.error = errno;
            return;
        }
        if (!keepOut_.empty() && IsKeptOutChild(folder, node.name, node.listedIno)) return;
        node.id = FileId{parent.id.dev, node.listedIno};
        node.exact = parent.exact;
        if (!sameMount) {
            // Another mount maybe: measure it, keep out of virtual file systems and
            // out of folders already open above. Within one mount folders cannot form
            // a loop.
            FileId id;
            if (!folder.Identity(id)) {
                node.error = errno;
                return;
            }
            if (id.dev != parent.id.dev && IsVirtual(folder, id.dev, node.exact)) return;
            if (cb_.oneFileSystem) {
                const Node* place = &parent;
                while (place->parent) place = place->parent;
                if (id.dev != place->id.dev) return;
            }
            for (const Node* up = &parent; up; up = up->parent)
                if (up->id == id) return;
            node.id = id;
        } else if (!node.exact && !folder.Identity(node.id)) {
            // overlayfs and btrfs subvolumes list other inode numbers than fstat
            // gives: the compares above and disposal need the real ones.
            node.error = errno;
            return;
        }
        node.folder = std::move(folder);
        node.error = lister.List(node.folder, node.listed);
        node.entered = true;
    }

    // Makes a folder just listed known: its sub-folders can be given out now.
    // What no longer needs to be open goes into `closing`, to be closed outside
    // the lock. Under the lock.
    void Publish(Node& node, std::vector<Folder>& closing) {
        node.ready = true;
        if (Node* parent = node.parent; parent && --parent->opening == 0 && !parent->SubfoldersLeft())
            closing.push_back(std::move(parent->folder));
        if (node.entered && node.SubfoldersLeft()) {
            waiting_.Insert(&node);
            open_.Insert(&node);
            GiveBackDescriptors(closing);
            // One folder's worth the thread at hand takes itself; a reader woken for
            // it would mostly find it gone, at the price of a switch.
            if (idleReaders_ > 0 && (waiting_.size() > 1 || node.listed.subfolders - node.given > 1))
                work_.notify_one();
        } else if (node.folder) {
            closing.push_back(std::move(node.folder));
        }
        // The walk waits for this folder, or helps with the work while it waits.
        if (awaited_ == &node || (awaited_ && WorkThere())) ready_.notify_one();
    }

    // Closes what Publish set aside, outside the lock.
    static void CloseOutside(std::vector<Folder>& closing, std::unique_lock<std::mutex>& lock) {
        if (closing.empty()) return;
        lock.unlock();
        closing.clear();
        lock.lock();
    }

    // Keeps the folders waiting open within bounds: those whose turn comes last
    // give their descriptor back. Under the lock.
    void GiveBackDescriptors(std::vector<Folder>& closing) {
        while (open_.size() > kOpenWaiting) {
            Node* last = nullptr;
            for (Node* n : open_)
                if (n->opening == 0) {
                    last = n;
                    break;
                }
            if (!last) return;
            closing.push_back(std::move(last->folder));
            open_.Erase(last);
        }
    }

    // Opens a waiting folder that gave its descriptor back again: step by step from
    // the nearest open folder above it, or from its place's path, each step checked
    // to be the folder walked. The folders on the way that wait too and come next
    // stay open, as far as the bound allows. Under the lock (rare: only in trees
    // deeper than the bound).
    bool Reopen(Node& node) {
        std::vector<Node*> down;  // `node` and the closed folders above it, deepest first
        Node* from = &node;
        for (; from && !from->folder; from = from->parent) down.push_back(from);
        size_t room = kOpenWaiting > open_.size() + 1 ? kOpenWaiting - open_.size() - 1 : 0;
        std::vector<bool> keep(down.size(), false);
        keep[0] = true;
        for (size_t i = 1; i < down.size() && room > 0; ++i)
            if (down[i]->SubfoldersLeft()) keep[i] = true, --room;
        Folder passing;  // a step passed through, open only to open the next one
        const Folder* base = from ? &from->folder : nullptr;
        bool ok = true;
        for (size_t i = down.size(); i-- > 0 && ok;) {
            Node& step = *down[i];
            bool sameMount;
            Folder f = base ? base->OpenChild(step.name.c_str(), sameMount) : Folder::Open(step.name, Links::kFollow);
            FileId id;
            ok = f && f.Identity(id) && id == step.id;
            if (!ok) break;
            if (keep[i]) {
                step.folder = std::move(f);
                base = &step.folder;
                open_.Insert(&step);
                passing.Close();
            } else {
                passing = std::move(f);
                base = &passing;
            }
        }
        return ok;
    }

    // --- Folders' lifetimes ---

    Node* NewNode() {
        if (free_.empty()) {
            nodes_.push_back(std::make_unique<Node>());
            return nodes_.back().get();
        }
        Node* n = free_.back();
        free_.pop_back();
        return n;
    }

    // Gives back a folder the walk is done with, with whatever was given out below
    // it and not handed on (after Stop), once no reader works on it.
    void Release(Node* node) {
        std::vector<Folder> closing;
        {
            std::unique_lock lock(mutex_);
            ReleaseLocked(node, lock, closing);
            ResumeWhenRoom();
        }
        closing.clear();  // outside the lock
    }

    void ReleaseLocked(Node* node, std::unique_lock<std::mutex>& lock, std::vector<Folder>& closing) {
        if (node->parent && !node->ready) {
            awaited_ = node;
            ready_.wait(lock, [&] { return node->ready || failure_; });
            awaited_ = nullptr;
            if (failure_) std::rethrow_exception(failure_);
        }
        while (Node* kid = node->firstKid) {
            node->firstKid = kid->nextSibling;
            --ahead_;
            ReleaseLocked(kid, lock, closing);
        }
        waiting_.Erase(node);
        open_.Erase(node);
        if (node->folder) closing.push_back(std::move(node->folder));
        node->parent = nullptr;
        node->ready = node->entered = node->exact = node->nearAutomount = node->kept = false;
        node->keep = nullptr;
        node->error = 0;
        node->listed.Clear();
        node->next = 0;
        node->given = node->opening = 0;
        node->firstKid = node->lastKid = node->nextSibling = nullptr;
        node->found.reset();
        free_.push_back(node);
    }

    // The path of a folder given out, by its names: only near automount points.
    static std::string PathOf(const Node& node) {
        std::vector<const Node*> up;
        for (const Node* n = &node; n; n = n->parent) up.push_back(n);
        std::string path;
        for (auto it = up.rbegin(); it != up.rend(); ++it) {
            if (!path.empty() && path.back() != '/') path += '/';
            path += (*it)->name;
        }
        return path;
    }

    bool AutomountBelow(const std::string& path) const { return walk_rules::AutomountBelow(path, automounts_); }

    // devtmpfs and ramfs share tmpfs's magic number, so the mount table (read once,
    // when the walk starts) has the last word. `exact`: whether that file system's
    // listings give identities.
    bool IsVirtual(const Folder& folder, uint64_t dev, bool& exact) {
        {
            std::lock_guard lock(devicesMutex_);
            for (const Device& d : devices_)
                if (d.dev == dev) {
                    exact = d.exactListing;
                    return d.isVirtual;
                }
        }
        // Asked outside the lock; two threads meeting a new file system at once both
        // ask, and get the same answer.
        const platform::FileSystemFacts fs = folder.FileSystem();
        const bool v = fs.isVirtual || walk_rules::VirtualByMountTable(dev, mounts_);
        {
            std::lock_guard lock(devicesMutex_);
            devices_.push_back(Device{dev, v, fs.listsExactInodes});
        }
        exact = fs.listsExactInodes;
        return v;
    }

    bool IsKeptOut(const FileId& id) const {
        for (const KeptOut& k : keepOut_)
            if (k.id == id) return true;
        return false;
    }

    // A selected place that is a Trash folder or the junk folder, or lies inside one.
    bool InsideKeptOut(const Folder& place, const FileId& placeId) const {
        if (keepOut_.empty()) return false;
        if (IsKeptOut(placeId)) return true;
        Folder folder = place.OpenParent();
        FileId below = placeId;
        bool inside = false;
        for (int depth = 0; folder && depth < 4096 && !inside; ++depth) {
            FileId id;
            if (!folder.Identity(id) || id == below) break;  // the root
            inside = IsKeptOut(id);
            folder = folder.OpenParent();
            below = id;
        }
        return inside;
    }

    // A sub-folder that is a Trash folder or the junk folder. Names and listed inode
    // numbers sort out the few candidates; the open folder's own identity decides.
    bool IsKeptOutChild(const Folder& folder, std::string_view name, uint64_t listedIno) const {
        bool candidate = false;
        for (const KeptOut& k : keepOut_)
            if (k.id.ino == listedIno || k.name == name) candidate = true;
        if (!candidate) return false;
        FileId id;
        return !folder.Identity(id) || IsKeptOut(id);
    }

    void MaybeFlush() {
        auto now = std::chrono::steady_clock::now();
        if (cb_.interval.count() > 0 && now - lastFlush_ < cb_.interval) return;
        lastFlush_ = now;
        Flush();
    }

    void Flush() {
        if (!pending_.empty()) {
            if (cb_.rows) cb_.rows(pending_);
            pending_.clear();
        }
        if (cb_.progress) {
            status_.folder.assign(path_);
            status_.filesFound = result_.filesFound;
            status_.foundBytes = result_.foundBytes;
            cb_.progress(status_);
        }
    }

    const MaskSet& masks_;
    const std::atomic<bool>& running_;
    const ScanCallbacks& cb_;
    FolderLister lister_;
    std::vector<Folder> closing_;
    std::string path_;
    std::vector<Node*> stack_;
    FoundFiles pending_;
    ScanStatus status_;
    ScanResult result_;
    std::chrono::steady_clock::time_point lastFlush_;
    std::vector<platform::MountInfo> mounts_;
    std::vector<std::string> automounts_;
    struct KeptOut {
        FileId id;
        std::string name;  // of the real folder, as the walk lists it
    };
    std::vector<KeptOut> keepOut_;
    struct Device {
        uint64_t dev;
        bool isVirtual;
        bool exactListing;
    };
    std::mutex devicesMutex_;
    std::vector<Device> devices_;

    // Shared with the readers, under mutex_.
    std::mutex mutex_;
    std::condition_variable work_;   // readers: a folder to give out, room ahead, or the end
    std::condition_variable ready_;  // the walk: the folder it waits for is ready
    WalkQueue waiting_;              // listed folders with sub-folders left to give out
    WalkQueue open_;                 // those of them holding a descriptor
    size_t ahead_ = 0;               // folders given out, not yet handed on
    bool full_ = false;              // ahead_ reached kAhead and has not come down enough since
    unsigned idleReaders_ = 0;
    Node* awaited_ = nullptr;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> free_;
    std::vector<std::thread> readers_;
};

}  // namespace

ScanResult Scan(const std::vector<std::string>& places, const MaskSet& masks, const std::atomic<bool>& running,
                const ScanCallbacks& callbacks) {
    const std::vector<PlaceWalk> walks = PlanWalks(places);
    if (std::any_of(walks.begin(), walks.end(), [](const PlaceWalk& w) { return !w.inside.empty(); }))
        return ScanEach(walks, masks, running, callbacks);
    std::vector<std::string> distinct;
    for (const PlaceWalk& w : walks) distinct.push_back(w.place);
    Walker walker(masks, running, callbacks);
    return walker.Run(distinct);
}

int64_t AgeCutOff(uint32_t days, std::chrono::system_clock::time_point start) {
    if (days == 0) return kAnyAge;
    constexpr uint64_t kDayNs = uint64_t{24} * 3600 * 1000000000;
    const auto startNs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
    // Counted in unsigned steps from the earliest time there is, where wrapping is
    // defined; a limit that reaches beyond it stops there.
    const uint64_t sinceEarliest = startNs - static_cast<uint64_t>(INT64_MIN);
    if (days > sinceEarliest / kDayNs) return INT64_MIN;
    return static_cast<int64_t>(startNs - days * kDayNs);
}

ScanResult ScanAll(const std::vector<std::string>& places, const MaskSet& masks, FoundFiles& out,
                   const std::atomic<bool>* running, ScanCallbacks options) {
    const std::atomic<bool> always{true};
    std::vector<FoundFiles> batches;
    size_t total = 0;
    options.rows = [&](FoundFiles& rows) {
        total += rows.size();
        batches.push_back(std::move(rows));
    };
    ScanResult result = Scan(places, masks, running ? *running : always, options);
    out.clear();
    out.shrink_to_fit();
    out.reserve(total);
    for (auto& batch : batches) {
        std::move(batch.begin(), batch.end(), std::back_inserter(out));
        FoundFiles().swap(batch);  // give each batch back as soon as it is copied
    }
    return result;
}

std::shared_ptr<const FoundFolder> PlaceFolder(const std::string& path) {
    platform::FileStatus st;
    if (!platform::StatusOf(path, Links::kFollow, st) || st.type != EntryType::Folder) return nullptr;
    auto folder = std::make_shared<FoundFolder>();
    folder->path = path;
    folder->dev = st.id.dev;
    folder->ino = st.id.ino;
    return folder;
}

}  // namespace tarnwell
