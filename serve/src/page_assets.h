// The page at "/" and its script and style, built into the program from serve/page/.
#pragma once

#include <string_view>

namespace pondus::serve {

struct PageAsset {
    std::string_view contentType;
    std::string_view body;
};

PageAsset pageHtml();
PageAsset pageScript();
PageAsset pageStyle();

}  // namespace pondus::serve
