/*
 * Upper-cases a code point: ASCII letters directly, anything else through towupper_l in a C.UTF-8
 * locale built once on first use.
 */
#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace tarnwell::platform {

namespace {
locale_t UpperLocale() {
    // Both spellings of the name are tried; null when neither locale exists.
    static locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (!l) l = ::newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
        return l;
    }();
    return loc;
}
}  // namespace

uint32_t UpperCase(uint32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    locale_t l = UpperLocale();
    if (!l) return cp;
    return static_cast<uint32_t>(::towupper_l(static_cast<wint_t>(cp), l));
}

}  // namespace tarnwell::platform
