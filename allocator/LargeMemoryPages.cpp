// The programs take their memory from mimalloc, asked here, before main, to
// back it with the system's large (2 MiB) pages where it offers them (on
// Debian where a program asks for them). A long page is hundreds of
// megabytes of small pieces: in 4 KiB pages, the system's work of handing
// out each page took up to a quarter of making it, and in large pages that
// work all but goes, for a tenth to a fifth more memory at the peak.
// (Asking mimalloc to hand out each thread's first stretch of memory whole,
// in large pages too, saved a tenth more of the time for a fifth more
// memory again.) A system without large pages gives ordinary ones.
#include <mimalloc.h>

namespace {

const bool askedForLargePages = [] {
    mi_option_enable(mi_option_large_os_pages);
    return true;
}();

}  // namespace
