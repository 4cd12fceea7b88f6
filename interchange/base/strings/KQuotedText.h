#pragma once
// Text from a file as a message quotes it: at most limit bytes of it ("..."
// after them when there are more), every byte other than printable ASCII as
// "\xNN", so that a damaged file cannot put line ends, control codes or
// broken UTF-8 into a message, nor make it long.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kQuotedTextLimit = 60;

std::string KQuotedText(std::string_view text, size_t limit = kQuotedTextLimit);
