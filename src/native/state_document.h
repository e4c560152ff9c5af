#pragma once

#include <cstddef>
#include <string>

const size_t STATE_DOCUMENT_CAPACITY = 8192;

// The JSON state document the pages poll: one line of ASCII, members in a fixed order.
std::string buildStateDocument();
// The same into an existing string (cleared first), so a caller can reuse its buffer.
void buildStateDocumentInto(std::string& out);
