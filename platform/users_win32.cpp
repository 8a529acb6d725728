// A uid here is the relative id of the owner's SID (see users.h): well-known
// NT AUTHORITY accounts below 1000, else an account of the user's own domain.
#include "platform/users.h"

#include <vector>

#include "platform/win32.h"

namespace tarnwell::platform {

namespace {

// The SID of `rid` in the domain of the user running this process.
std::vector<unsigned char> SidInOwnDomain(uint32_t rid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size);
    CloseHandle(token);
    if (!ok) return {};
    PSID own = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    if (!IsValidSid(own)) return {};
    std::vector<unsigned char> sid(GetLengthSid(own));
    if (!CopySid(static_cast<DWORD>(sid.size()), sid.data(), own)) return {};
    const UCHAR count = *GetSidSubAuthorityCount(sid.data());
    if (count == 0) return {};
    *GetSidSubAuthority(sid.data(), count - 1) = rid;
    return sid;
}

std::vector<unsigned char> SidOf(uint32_t uid) {
    if (uid >= 1000) return SidInOwnDomain(uid);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID wellKnown = nullptr;
    if (!AllocateAndInitializeSid(&nt, 1, uid, 0, 0, 0, 0, 0, 0, 0, &wellKnown)) return {};
    std::vector<unsigned char> sid(GetLengthSid(wellKnown));
    CopySid(static_cast<DWORD>(sid.size()), sid.data(), wellKnown);
    FreeSid(wellKnown);
    return sid;
}

}  // namespace

std::string UserName(uint32_t uid) {
    std::vector<unsigned char> sid = SidOf(uid);
    if (sid.empty()) return {};
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid.data(), name, &nameSize, domain, &domainSize, &use)) return {};
    return win32::Utf8(name);
}

}  // namespace tarnwell::platform
