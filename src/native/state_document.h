#pragma once

#include <string>

// The JSON state document the pages poll: one line of ASCII, members in a fixed order.
std::string buildStateDocument();
