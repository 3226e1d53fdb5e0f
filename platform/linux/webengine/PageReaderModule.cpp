// The entry of the browser engine's module (libkelwick_browser.so), the
// only symbol it exports: the program opens the module on its first
// "browser" read and makes its one reader here.

#include <type_traits>
#include <utility>

#include "platform/PageReader.h"
#include "platform/linux/webengine/WebEnginePageReader.h"

extern "C" __attribute__((visibility("default"))) kw::platform::PageReader* kw_page_reader_create(
    kw::platform::PageReader::Vet vet) {
  return new kw::platform::WebEnginePageReader(std::move(vet));
}

static_assert(std::is_same_v<decltype(&kw_page_reader_create), kw::platform::MakePageReader>);
