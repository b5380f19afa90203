// The name a mistyped word was most likely meant to be, for "did you mean ...?": keys of
// pondus.ini, commands and options of the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pondus::cli {

// The candidate closest to word, letters compared without case: a slip of a letter or two
// (a quarter of the candidate's letters at most), or a word of four letters or more that is
// part of the candidate ("port" for "com_port"), or its letters in another order ("tear" for
// "tare"). Empty when none is that close.
std::string nearestName(std::string_view word, const std::vector<std::string> &candidates);

}  // namespace pondus::cli
