# Writes OUTPUT, a C++ source that defines the page's files as string views (see
# serve/src/page_assets.h). Run at build time, so a change to a page file rebuilds the program.
# -DPAGE_DIR=... -DOUTPUT=...
function(embed variable file)
  file(READ ${PAGE_DIR}/${file} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${bytes}")
  # Split the literal every 64 bytes: compilers take long string literals, people read short
  # lines.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
  file(SIZE ${PAGE_DIR}/${file} size)
  set(${variable} "std::string_view(\n    \"${escaped}\",\n    ${size})" PARENT_SCOPE)
endfunction()

embed(html index.html)
embed(script page.js)
embed(style page.css)
file(WRITE ${OUTPUT}.tmp "// Generated from serve/page/ by serve/cmake/embed_page.cmake.
#include \"page_assets.h\"

namespace pondus::serve {

PageAsset pageHtml() {
    return {\"text/html; charset=utf-8\", ${html}};
}

PageAsset pageScript() {
    return {\"text/javascript; charset=utf-8\", ${script}};
}

PageAsset pageStyle() {
    return {\"text/css; charset=utf-8\", ${style}};
}

}  // namespace pondus::serve
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
