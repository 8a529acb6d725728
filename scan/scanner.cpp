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
#include <deque>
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
// step checked, when their turn comes. With the folders being read (a few per
// reader), a walk holds about this many plus a few descriptors: well within the
// usual limit of 1024, beside what the window itself holds, however deep the tree.
constexpr size_t kOpenWaiting = 96;

// Threads beyond this many only contend for the same disk.
constexpr unsigned kMostThreads = 16;

// Reads queued for each reader at most. The walk tops the queue up whenever it
// comes back for a folder; a few each keep the readers busy while it hands out
// rows, and few enough keep what they read close to the walk's order.
constexpr size_t kReadsPerReader = 4;

// Rows are handed over once this many wait, whatever the interval: a batch this
// small stays in the cache, and a caller that keeps the vector's room has it used
// again rather than grown for every row of an interval.
constexpr size_t kRowsPerBatch = 1024;

// One folder's read, as a reader thread sees it: what to open and list, and what
// it found. The walk fills in the question before the read is queued and reads
// the answer once it comes back; meanwhile only the reader touches it.
struct FolderRead {
    // Asked.
    const Folder* from = nullptr;  // its parent, open until the answer is taken
    std::string name;                // its bare name; a place's path as given
    uint64_t listedIno = 0;          // as its parent's listing gave it
    FileId parentId;
    platform::FileSystemFacts parentFs;  // of the file system its parent lies on
    // Answered.
    bool entered = false;   // to be walked: its rows and sub-folders count
    bool crossing = false;  // opened across a mount, not listed: the walk checks the folders above first
    platform::FileSystemFacts fs;  // of the file system it lies on
    int error = 0;          // errno of an open or a listing that failed: not searched, or not in full
    Folder folder;          // open while sub-folders are left to open from it
    FileId id;              // exact (see Read)
    ListedFolder listed;
    std::exception_ptr failure;  // what the reader threw
};

// A folder of the walk, from the moment it is given out to be opened until the
// walk has handed out it and everything below it. Only the calling thread
// touches it, but for the FolderRead part while a read of it is out.
struct Node : FolderRead {
    Node* parent = nullptr;     // none for a selected place
    uint32_t depth = 0;
    uint32_t index = 0;         // among its parent's sub-folders, in listing order
    bool ready = false;         // opened and listed, or found not to be walked
    bool nearAutomount = false; // a pending automount point lies below it
    bool kept = false;          // on the keep list: not entered
    const KeptPaths::Step* keep = nullptr;  // its step of the keep list, when kept paths lie below it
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

// Reads handed from the walk to the reader threads and back: the only state they
// share. Held only to move pointers; no system call runs under its lock, and a
// thread is woken only when it has something to do.
class ReadQueue {
public:
    // Queues reads for the readers; wakes as many idle readers as there are reads.
    void Ask(std::vector<FolderRead*>& reads) {
        if (reads.empty()) return;
        size_t wake;
        {
            std::lock_guard lock(mutex_);
            asked_.insert(asked_.end(), reads.begin(), reads.end());
            wake = std::min<size_t>(idle_, reads.size());
        }
        reads.clear();
        for (size_t i = 0; i < wake; ++i) asked_cv_.notify_one();
    }

    // A reader's next read; null once the queue is closed. A reader that finds
    // none looks again a while, giving its core away in between (to the walk's
    // thread above all), before it sleeps: the walk tops the queue up at every
    // folder, and waking a sleeper costs the walk's thread a system call and the
    // sleeper a wait for a core, thousands of times in a large tree.
    FolderRead* Take() {
        constexpr int kLooksBeforeSleeping = 100;
        for (int look = 0; look < kLooksBeforeSleeping; ++look) {
            {
                std::lock_guard lock(mutex_);
                if (closed_ || !asked_.empty()) return TakeLocked();
            }
            std::this_thread::yield();
        }
        std::unique_lock lock(mutex_);
        ++idle_;
        asked_cv_.wait(lock, [&] { return closed_ || !asked_.empty(); });
        --idle_;
        return TakeLocked();
    }

    // A read done by a reader. The walk is woken for the read it waits on, or when
    // the readers ran out of reads to take.
    void Answer(FolderRead* read) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            answered_.push_back(read);
            wake = waiting_ && (read == awaited_ || asked_.empty());
        }
        if (wake) answered_cv_.notify_one();
    }

    // The walk's side. Takes `wanted` back while still unread, else the first read
    // no reader took yet; null when every read asked is with a reader.
    FolderRead* TakeBack(const FolderRead* wanted) {
        std::lock_guard lock(mutex_);
        if (asked_.empty()) return nullptr;
        auto it = std::find(asked_.begin(), asked_.end(), wanted);
        if (it == asked_.end()) it = asked_.begin();
        FolderRead* read = *it;
        asked_.erase(it);
        return read;
    }

    // The reads answered so far into `out`; with `block`, waits for one while
    // `awaited` is with a reader.
    void Answers(std::vector<FolderRead*>& out, const FolderRead* awaited, bool block) {
        std::unique_lock lock(mutex_);
        if (block && answered_.empty()) {
            waiting_ = true;
            awaited_ = awaited;
            answered_cv_.wait(lock, [&] { return !answered_.empty(); });
            waiting_ = false;
            awaited_ = nullptr;
        }
        out.swap(answered_);
    }

    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        asked_cv_.notify_all();
    }

private:
    FolderRead* TakeLocked() {
        if (closed_) return nullptr;
        FolderRead* read = asked_.front();
        asked_.pop_front();
        return read;
    }

    std::mutex mutex_;
    std::condition_variable asked_cv_;     // readers: a read to take, or the end
    std::condition_variable answered_cv_;  // the walk: an answer it waits for
    std::deque<FolderRead*> asked_;
    std::vector<FolderRead*> answered_;
    unsigned idle_ = 0;  // readers waiting for a read
    bool waiting_ = false;
    const FolderRead* awaited_ = nullptr;
    bool closed_ = false;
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
        reads_.Close();
        for (std::thread& t : readers_) t.join();
    }

    ScanResult Run(const std::vector<std::string>& places) {
        FindKeptOut(places);
        // By default four threads per core: a walk on a cold disk waits for the disk
        // more than for a core, and more reads asked at once keep it busier (on a
        // warm cache the readers beyond one per core cost nothing measurable).
        unsigned threads = cb_.threads ? cb_.threads : std::max(1u, 4 * std::thread::hardware_concurrency());
        // This thread walks and reads; the others only read, ahead of it.
        for (unsigned i = 1; i < std::min(threads, kMostThreads); ++i) readers_.emplace_back([this] { ReadLoop(); });
        inFlightMost_ = kReadsPerReader * readers_.size();
        for (size_t i = 0; i < places.size(); ++i) WalkPlace(places[i], static_cast<uint32_t>(i));
        Flush();
        result_.stopped = !running_.load(std::memory_order_relaxed);
        return std::move(result_);
    }

private:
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
        platform::FileSystemFacts fs;
        if (IsVirtual(folder, id.dev, fs) || InsideKeptOut(folder, id)) return;
        Node* root = NewNode();
        root->name = place;
        root->index = number;
        root->id = id;
        root->fs = fs;
        root->nearAutomount = AutomountBelow(place);
        root->keep = keep && keep->holdsKept() ? keep : nullptr;
        root->folder = std::move(folder);
        root->error = lister_.List(root->folder, root->listed, fs.marksListingEnd);
        root->ready = root->entered = true;
        path_ = place;
        root->pathLen = path_.size();
        stack_.push_back(root);
        Publish(*root);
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
    // when none is left. Keeps the readers supplied, in the walk's order, and
    // rather than wait for a read still queued, does it itself: on a busy machine
    // a thread woken up may wait long for a core.
    Node* NextChild(Node& folder) {
        for (;;) {
            Node* kid = folder.firstKid;
            if (!kid && !(kid = Give(folder))) return nullptr;  // none left
            TakeAnswers(nullptr, false);
            ReadAhead();
            if (kid->ready) {
                folder.firstKid = kid->nextSibling;
                if (!folder.firstKid) folder.lastKid = nullptr;
                --ahead_;
                return kid;
            }
            Progress(*kid);
        }
    }

    // Whether a folder can be given out to read ahead now.
    bool WorkThere() const {
        return !waiting_.empty() && ahead_ < kAhead && running_.load(std::memory_order_relaxed);
    }

    // Gives out folders first in the walk's order while the readers' queue and the
    // window ahead have room, and queues their reads.
    void ReadAhead() {
        while (inFlight_ < inFlightMost_ && WorkThere()) Give(*waiting_.First());
        reads_.Ask(asking_);
    }

    // One step towards `awaited` being ready: a read still queued, `awaited`
    // first, done here; else the readers' answers, waited for when none came yet.
    void Progress(Node& awaited) {
        reads_.Ask(asking_);
        if (FolderRead* read = reads_.TakeBack(&awaited)) {
            Read(*read, lister_);
            Answered(*read);
        } else {
            TakeAnswers(&awaited, true);
        }
    }

    void TakeAnswers(const Node* awaited, bool block) {
        reads_.Answers(answers_, awaited, block);
        for (FolderRead* read : answers_) Answered(*read);
        answers_.clear();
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
                row.readOnly = f.readOnly;
                row.system = f.system;
                row.locked = f.locked;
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

    // --- Reading ahead: the readers' loop, and the walk's side of each read ---

    void ReadLoop() {
        FolderLister lister(masks_, cb_.modifiedBeforeNs);
        while (FolderRead* read = reads_.Take()) {
            Read(*read, lister);
            reads_.Answer(read);
        }
    }

    // Gives out the next sub-folder of `parent` (reopening it first when it gave
    // its descriptor back), and asks for its read unless the rules settle it by
    // its path alone: a kept folder, a pending automount point.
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
        ++ahead_;
        if (!parent.SubfoldersLeft()) {
            waiting_.Erase(&parent);
            open_.Erase(&parent);
        }
        if (SettledByPath(*kid)) {
            kid->ready = true;
            CloseWhenDone(parent);
        } else {
            kid->from = &parent.folder;
            kid->parentId = parent.id;
            kid->parentFs = parent.fs;
            ++parent.opening;
            ++inFlight_;
            asking_.push_back(kid);
        }
        return kid;
    }

    // A folder not to open, told by its place in the tree: kept, or a pending
    // automount point.
    bool SettledByPath(Node& node) {
        const Node& parent = *node.parent;
        if (parent.keep) {
            const KeptPaths::Step* step = parent.keep->Child(node.name);
            if (step && step->kept()) {
                node.kept = true;
                return true;
            }
            node.keep = step && step->holdsKept() ? step : nullptr;
        }
        if (parent.nearAutomount) {
            std::string path = PathOf(node);
            if (walk_rules::IsAutomountPoint(path, automounts_)) return true;
            node.nearAutomount = AutomountBelow(path);
        }
        return false;
    }

    // Opens and lists a folder below its parent, as the walk does on entering a
    // folder: not through a link, not into a Trash folder or the junk folder, and
    // across a mount not into a virtual file system; such a folder comes back
    // `crossing`, for the walk to check the folders above it before it is listed.
    // Sets `entered` when the folder is to be walked. On any thread; touches
    // nothing but `read` (the parent stays open while it is out).
    void Read(FolderRead& read, FolderLister& lister) {
        try {
            if (!read.folder && !Open(read)) return;
            read.error = lister.List(read.folder, read.listed, read.fs.marksListingEnd);
            read.entered = true;
        } catch (...) {
            read.failure = std::current_exception();
        }
    }

    // Read's first step: whether `read.folder` is open to be listed now.
    bool Open(FolderRead& read) {
        bool sameMount;
        Folder folder = read.from->OpenChild(read.name.c_str(), sameMount);
        if (!folder) {
            // Gone or replaced by something that is no folder since the listing:
            // nothing there is left unsearched.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) read.error = errno;
            return false;
        }
        if (!keepOut_.empty() && IsKeptOutChild(folder, read.name, read.listedIno)) return false;
        read.id = FileId{read.parentId.dev, read.listedIno};
        read.fs = read.parentFs;
        if (!sameMount) {
            // Another mount maybe: measure it, keep out of virtual file systems.
            FileId id;
            if (!folder.Identity(id)) {
                read.error = errno;
                return false;
            }
            if (id.dev != read.parentId.dev && IsVirtual(folder, id.dev, read.fs)) return false;
            read.id = id;
            read.folder = std::move(folder);
            read.crossing = true;
            return false;
        }
        if (!read.fs.listsExactInodes && !folder.Identity(read.id)) {
            // overlayfs and btrfs subvolumes list other inode numbers than fstat
            // gives: the compares in the walk and disposal need the real ones.
            read.error = errno;
            return false;
        }
        read.folder = std::move(folder);
        return true;
    }

    // Takes a read back from whoever made it. A folder opened across a mount is
    // listed only when it is on the place's file system where -x asks so and is
    // not a folder open above (a bind mount inside itself): within one mount
    // folders cannot form a loop.
    void Answered(FolderRead& read) {
        Node& node = static_cast<Node&>(read);
        --inFlight_;
        if (read.failure) std::rethrow_exception(read.failure);
        if (read.crossing) {
            read.crossing = false;
            const Node* place = node.parent;
            while (place->parent) place = place->parent;
            bool walk = !cb_.oneFileSystem || read.id.dev == place->id.dev;
            for (const Node* up = node.parent; up && walk; up = up->parent)
                if (up->id == read.id) walk = false;
            if (walk) {
                ++inFlight_;
                asking_.push_back(&node);
                return;
            }
            read.folder.Close();
        }
        Node& parent = *node.parent;
        --parent.opening;
        Publish(node);
        CloseWhenDone(parent);
    }

    // Makes a folder just read known: its sub-folders can be given out now.
    void Publish(Node& node) {
        node.ready = true;
        if (node.entered && node.SubfoldersLeft()) {
            waiting_.Insert(&node);
            open_.Insert(&node);
            GiveBackDescriptors();
        } else {
            node.folder.Close();
        }
    }

    // A folder no sub-folder is left to open from closes.
    static void CloseWhenDone(Node& node) {
        if (node.opening == 0 && !node.SubfoldersLeft()) node.folder.Close();
    }

    // Keeps the folders waiting open within bounds: those whose turn comes last
    // give their descriptor back.
    void GiveBackDescriptors() {
        while (open_.size() > kOpenWaiting) {
            Node* last = nullptr;
            for (Node* n : open_)
                if (n->opening == 0) {
                    last = n;
                    break;
                }
            if (!last) return;
            last->folder.Close();
            open_.Erase(last);
        }
    }

    // Opens a waiting folder that gave its descriptor back again: step by step from
    // the nearest open folder above it, or from its place's path, each step checked
    // to be the folder walked. The folders on the way that wait too and come next
    // stay open, as far as the bound allows. Rare: only in trees deeper than the
    // bound.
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
    // it and not handed on (after Stop), once its read is back.
    void Release(Node* node) {
        while (!node->ready) Progress(*node);
        while (Node* kid = node->firstKid) {
            node->firstKid = kid->nextSibling;
            --ahead_;
            Release(kid);
        }
        waiting_.Erase(node);
        open_.Erase(node);
        node->folder.Close();
        node->from = nullptr;
        node->parentId = {};
        node->parentFs = node->fs = {};
        node->entered = node->crossing = false;
        node->error = 0;
        node->listed.Clear();
        node->failure = nullptr;
        node->parent = nullptr;
        node->ready = node->nearAutomount = node->kept = false;
        node->keep = nullptr;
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
    // when the walk starts) has the last word. `facts`: what else the walk needs to
    // know of that file system.
    bool IsVirtual(const Folder& folder, uint64_t dev, platform::FileSystemFacts& facts) {
        {
            std::lock_guard lock(devicesMutex_);
            for (const Device& d : devices_)
                if (d.dev == dev) {
                    facts = d.facts;
                    return d.facts.isVirtual;
                }
        }
        // Asked outside the lock; two threads meeting a new file system at once both
        // ask, and get the same answer.
        facts = folder.FileSystem();
        facts.isVirtual = facts.isVirtual || walk_rules::VirtualByMountTable(dev, mounts_);
        {
            std::lock_guard lock(devicesMutex_);
            devices_.push_back(Device{dev, facts});
        }
        return facts.isVirtual;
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
        if (pending_.size() >= kRowsPerBatch) HandOverRows();
        auto now = std::chrono::steady_clock::now();
        if (cb_.interval.count() > 0 && now - lastFlush_ < cb_.interval) return;
        lastFlush_ = now;
        Flush();
    }

    void HandOverRows() {
        if (pending_.empty()) return;
        if (cb_.rows) cb_.rows(pending_);
        pending_.clear();
    }

    void Flush() {
        HandOverRows();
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
        platform::FileSystemFacts facts;
    };
    std::mutex devicesMutex_;
    std::vector<Device> devices_;

    // The tree of pending folders: the calling thread's alone.
    WalkQueue waiting_;  // listed folders with sub-folders left to give out
    WalkQueue open_;     // those of them holding a descriptor
    size_t ahead_ = 0;   // folders given out, not yet handed on
    size_t inFlight_ = 0;      // reads asked, not yet answered
    size_t inFlightMost_ = 0;  // reads kept asked ahead for the readers
    std::vector<FolderRead*> asking_;   // reads to queue at once
    std::vector<FolderRead*> answers_;  // taken from the queue, to handle
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> free_;

    ReadQueue reads_;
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
