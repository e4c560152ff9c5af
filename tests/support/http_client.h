#pragma once
// A plain Winsock client for the bridge on 127.0.0.1:47651.

#include <winsock2.h>

#include <string>

// Connects, sends the bytes, ends the sending side, and returns everything received until the
// server closes (or the time limit passes).
std::string httpExchange(const std::string& request, int timeoutMs = 8000);
SOCKET connectBridge();
std::string receiveAll(SOCKET socket, int timeoutMs);
// The body of an HTTP answer (after the blank line).
std::string answerBody(const std::string& answer);

// Polls the plug-in's log until a line carries exactly this message.
bool waitForLogMessage(const std::string& message, int timeoutMs = 10000);
