/*
 * Defines the one global instance of each state record.
 */
#include "core/plugin_state.h"

LifecycleState lifecycle;
WorkerThreads threads;
ScreenState screens;
MenuState menu;
CaptureState capture;
NativeState native;
HandOffState handOff;
