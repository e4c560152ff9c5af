#pragma once
// The same pure work (parse a request, read its fields, build the answer) timed natively on the
// build machine and inside the benchmark's 32-bit process: the quotient is the slow-down of the
// emulated process, which absolute timings carry and ratios do not.

#include <string>

#include "bridge/http_message.h"
#include "bridge/request_fields.h"

inline size_t emulationCalibrationRound(const std::string& request, const std::string& body) {
    size_t bytes = 0;
    for (int i = 0; i < 20; ++i) {
        HttpRequest parsed = parseRequest(request);
        std::string path, query;
        splitTarget(parsed.target, &path, &query);
        bytes += queryField(query, "name").size() + (size_t)parseIntOr(queryField(query, "value"), 0);
        bytes += buildResponse(200, "application/json", body, parsed.origin).size();
    }
    return bytes;
}

inline std::string emulationCalibrationRequest() {
    return "GET /setting?name=draw%20distance&value=1234 HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n"
           "Origin: http://tavrinui\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
}

inline std::string emulationCalibrationBody() {
    std::string body = "{\"supported\":true,\"bindings\":{";
    for (int i = 0; i < 59; ++i) body += "\"" + std::to_string(i) + "\":[" + std::to_string(i * 7) + ",-1,-1],";
    return body + "\"end\":0}}";
}
