// The fault guard. The registration record lives in the guard's own stack frame (the dispatcher
// accepts only frames inside the thread's stack). The handler first lets RtlUnwind run the
// handlers of every newer frame (a routine's own frames get their unwind call), then takes our
// record off the chain and longjmps back to the guard point.
#include "native/fault_guard.h"

#include <windows.h>

#include <setjmp.h>

namespace {

struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD record; // first: the dispatcher hands us its address
    jmp_buf resume;
};

EXCEPTION_REGISTRATION_RECORD* chainHead() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(EXCEPTION_REGISTRATION_RECORD* head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

} // namespace

// RtlUnwind may leave EBX, ESI, EDI and EBP changed when it resumes at the target address, so it
// is called from a stub that saves them and names the return point as the target.
// Unwinds every frame newer than `frame`, leaving `frame` at the head of the chain.
extern "C" void __cdecl tavrinGuardUnwind(EXCEPTION_REGISTRATION_RECORD* frame, EXCEPTION_RECORD* record);
__asm__(
    ".text\n"
    ".globl _tavrinGuardUnwind\n"
    "_tavrinGuardUnwind:\n"
    "    pushl %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 20(%esp), %eax\n"      // frame
    "    movl 24(%esp), %edx\n"      // record
    "    pushl $0\n"                 // return value
    "    pushl %edx\n"
    "    pushl $1f\n"                // target: just below
    "    pushl %eax\n"
    "    call *__imp__RtlUnwind@16\n"
    "1:\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

namespace {

EXCEPTION_DISPOSITION __cdecl guardHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT*, void*) {
    // Unwind passes (ours or an outer guard's) need nothing from us.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    GuardFrame* frame = static_cast<GuardFrame*>(establisherFrame);
    tavrinGuardUnwind(&frame->record, record);
    // Our record is now the head; the chain goes back to what it was when the guard began, which
    // is also what the jmp_buf recorded, so longjmp has nothing left to unwind.
    setChainHead(frame->record.Next);
    longjmp(frame->resume, 1);
}

} // namespace

__attribute__((noinline)) bool runGuarded(void (*body)(void*), void* context) {
    GuardFrame frame;
    frame.record.Next = chainHead();
    frame.record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(guardHandler);
    // The jump buffer is taken before our record is pushed, so that it names the outer chain.
    if (setjmp(frame.resume) != 0) {
        setChainHead(frame.record.Next);
        return false;
    }
    setChainHead(&frame.record);
    body(context);
    setChainHead(frame.record.Next);
    return true;
}
