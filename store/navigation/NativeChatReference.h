#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Context the user attaches to the next chat message: quoted in the text
// that is sent, and good only for the data it was taken from.
struct NativeChatReference {
  std::string id;  // a new UUID for every attachment
  std::string title;
  std::string summary;
  std::vector<std::string> sourceIDs;  // may be empty
  std::int64_t generation = 0;         // the store's data generation when attached

  // A reference with a new id.
  static NativeChatReference make(std::string title, std::string summary, std::vector<std::string> sourceIDs,
                                  std::int64_t generation);

  friend bool operator==(const NativeChatReference&, const NativeChatReference&) = default;
};

// A request to the chat page to bring a message into view. Each request has
// its own id, so that asking twice for the same text is two requests.
struct NativeChatReveal {
  std::string id;
  std::string text;

  static NativeChatReveal make(std::string text);

  friend bool operator==(const NativeChatReveal&, const NativeChatReveal&) = default;
};

}  // namespace kw
