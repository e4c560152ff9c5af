#pragma once
// Whole-record comparison and printing of the plug-in's state records, so that a test states what
// a record must hold in one CHECK (a failure prints both records in full). Set the expected record
// up from a default one: every field starts as the plug-in's own start value.

#include <cstdint>
#include <ostream>

#include "core/plugin_state.h"

#define TAVRIN_SCREEN_FIELDS(F)                                                                          \
    F(localUiCreateRequested) F(hudCreateRequested) F(loadingCreateRequested) F(pauseBrowserReady) \
    F(loadingReady) F(minimapReady) F(loadingHideRequested) F(lastLoadingCheckTick)
#define TAVRIN_MENU_FIELDS(F) \
    F(menuOpen) F(menuGeneration) F(escEnabled) F(escRequestPending) F(escKeyHeld) F(lastEscRequestTick)
#define TAVRIN_CAPTURE_FIELDS(F) F(captureMode) F(capturedKey) F(capturedKeyCounter) F(captureCancelCounter)

inline int64_t fieldValue(const SharedInt32& field) {
    return field.load();
}
inline int64_t fieldValue(uint64_t field) {
    return (int64_t)field;
}

#define TAVRIN_SAME_FIELD(name) &&fieldValue(a.name) == fieldValue(b.name)
#define TAVRIN_PRINT_FIELD(name) << " " #name "=" << fieldValue(record.name)
#define TAVRIN_RECORD_OPERATORS(Record, FIELDS)                                          \
    inline bool operator==(const Record& a, const Record& b) {                          \
        return true FIELDS(TAVRIN_SAME_FIELD);                                           \
    }                                                                                    \
    inline std::ostream& operator<<(std::ostream& out, const Record& record) {          \
        return out << "{" FIELDS(TAVRIN_PRINT_FIELD) << " }";                           \
    }

TAVRIN_RECORD_OPERATORS(ScreenState, TAVRIN_SCREEN_FIELDS)
TAVRIN_RECORD_OPERATORS(MenuState, TAVRIN_MENU_FIELDS)
TAVRIN_RECORD_OPERATORS(CaptureState, TAVRIN_CAPTURE_FIELDS)
