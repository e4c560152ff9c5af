/*
 * Makes two page secrets once per process and hands them, with the atomic file-page access mode,
 * to the bridge thread as one BridgeAccess copy.
 */
#include "core/page_secret.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "log/log_file.h"

namespace {

// Written once, before the bridge thread that reads it is started.
std::string secretText;
std::string viewSecretText;
bool secretMade = false;
// Closed until the start-up has looked at the pause page.
std::atomic<int32_t> filePageAccess{FILE_PAGES_NEED_SECRET};

} // namespace

void ensurePageSecret() {
    if (secretMade) return;
    // Set before the random call, so a failed attempt is not retried and both secrets stay empty.
    secretMade = true;
    unsigned char bytes[2 * PAGE_SECRET_BYTES];
    NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
        char code[16];
        snprintf(code, sizeof code, "%08lX", (unsigned long)status);
        logLine(std::string("[BRIDGE] No random source for the page secret (status=0x") + code +
                "): pages that need it cannot change the game.");
        return;
    }
    static const char HEX_DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Bytes 0 to 15 become the pause secret and 16 to 31 the view secret, each 32 hex digits.
        std::string& text = i < PAGE_SECRET_BYTES ? secretText : viewSecretText;
        // High nibble first: a byte of 0xA7 appends 'a' then '7'.
        text += HEX_DIGITS[bytes[i] >> 4];
        text += HEX_DIGITS[bytes[i] & 0x0F];
    }
    // Clears the raw bytes once they are encoded.
    SecureZeroMemory(bytes, sizeof bytes);
}

const std::string& pageSecret() {
    return secretText;
}

const std::string& viewSecret() {
    return viewSecretText;
}

BridgeAccess currentBridgeAccess() {
    BridgeAccess access;
    access.filePages = (FilePageAccess)filePageAccess.load();
    access.secret = secretText;
    access.viewSecret = viewSecretText;
    return access;
}

void setFilePageAccess(FilePageAccess access) {
    filePageAccess.exchange(access);
}
