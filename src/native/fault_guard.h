#pragma once
// A structured-exception guard for GCC on 32-bit Windows, where there is no __try: a handler frame
// is pushed on the thread's FS:[0] chain around the body, and any exception raised below it
// (access violation, bad call, software exception) unwinds back here and becomes false.

// Runs body(context). True when it returned normally, false when any exception was raised inside
// it. The thread's exception chain is the same afterwards either way. Nests, and is safe on any
// thread. The body must not throw C++ exceptions.
bool runGuarded(void (*body)(void*), void* context);

// The same for a callable of any type (a lambda): runGuarded over a pointer to it.
template <typename Body>
bool guarded(Body&& body) {
    return runGuarded([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}
