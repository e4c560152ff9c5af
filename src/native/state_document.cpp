#include "native/state_document.h"

#include <cstdint>

#include "core/plugin_state.h"

namespace {

void appendInt(std::string& out, int64_t value) {
    char digits[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? (uint64_t)(-(value + 1)) + 1 : (uint64_t)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) out += '-';
    while (count) out += digits[--count];
}

void appendMember(std::string& out, const char* key, int64_t value) {
    out += '"';
    out += key;
    out += "\":";
    appendInt(out, value);
}

void appendMember(std::string& out, const char* key, bool value) {
    out += '"';
    out += key;
    out += "\":";
    out += value ? "true" : "false";
}

} // namespace

std::string buildStateDocument() {
    int32_t open = menuOpen.load();
    int32_t generation = menuGeneration.load();
    int32_t cancels = captureCancelCounter.load();

    std::string out;
    out.reserve(4096);
    out += '{';
    appendMember(out, "supported", nativeSupported);
    out += ',';
    appendMember(out, "menuOpen", open != 0);
    out += ',';
    appendMember(out, "menuGeneration", (int64_t)generation);
    out += ',';
    appendMember(out, "captureCancelCounter", (int64_t)cancels);
    out += ',';
    // The counter is read before the key: the hook stores the key before it counts.
    int32_t counter = capturedKeyCounter.load();
    int32_t key = capturedKey.load();
    appendMember(out, "capturedKey", (int64_t)key);
    out += ',';
    appendMember(out, "capturedKeyCounter", (int64_t)counter);
    out += ",\"settings\":{";
    out += "},\"bindings\":{";
    out += "}}";
    return out;
}
