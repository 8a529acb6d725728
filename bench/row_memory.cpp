// Memory of the found-files list: scans ROOT with the given masks (default "*"),
// keeps every row, and prints the bytes per row the process grew by, with and
// without the bytes of the names themselves.   row_memory ROOT [MASK]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

#include "bench/memory.h"
#include "scan/scanner.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: row_memory ROOT [MASK]...\n");
        return 2;
    }
    std::vector<std::string> masks(argv + 2, argv + argc);
    if (masks.empty()) masks.push_back("*");
    tarnwell::MaskSet set(masks);
    long heap0 = HeapInUse(), rss0 = RssKiB();
    tarnwell::FoundFiles rows;
    tarnwell::ScanAll({argv[1]}, set, rows);
    long heap1 = HeapInUse(), rss1 = RssKiB();
    double nameBytes = 0;
    for (const auto& r : rows) nameBytes += static_cast<double>(r.name.size());
    const double n = rows.empty() ? 1.0 : static_cast<double>(rows.size());
    std::printf("rows %zu  sizeof(FoundFileEntry) %zu  vector capacity %zu\n", rows.size(),
                sizeof(tarnwell::FoundFileEntry), rows.capacity());
    std::printf("heap per row %.1f bytes (%.1f beyond the name's bytes), RSS per row %.1f bytes\n",
                (heap1 - heap0) / n, (heap1 - heap0 - nameBytes) / n, (rss1 - rss0) * 1024.0 / n);
    return 0;
}
