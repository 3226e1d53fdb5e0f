#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/DeviceReadAddressPolicy.h"

namespace kw::platform {

// One page of a browser engine, loaded off screen (1280 × 900, never
// shown) in a profile that keeps nothing: no cookies, cache, credentials
// or history outlive it. The engine asks nobody: popups open nothing,
// dialogs are answered at once, permissions are denied, logins and
// certificate errors refused. Main thread only; the events run there, and
// none after stop().
class WebPage {
 public:
  struct Events {
    // Whether the main frame may go to `url` (its first load, a redirect,
    // a link, a script's or a meta refresh's navigation).
    std::function<bool(const std::string& url)> allowNavigation;
    // A load of the main frame finished.
    std::function<void()> finished;
    // A load of the main frame failed; the engine's description.
    std::function<void(const std::string& description)> failed;
    // The engine's process for the page ended.
    std::function<void()> terminated;
  };

  virtual ~WebPage() = default;
  // Loads `url`, bypassing every cache.
  virtual void load(const std::string& url) = 0;
  // Runs `script` in the main frame; `done` gets its value when that is
  // text, none otherwise (or when the script failed).
  virtual void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) = 0;
  // The main frame's address now.
  virtual std::string currentURL() const = 0;
  // Stops loading and lets the page go: no event or answer follows.
  virtual void stop() = 0;
};

// Makes the pages of "browser" device reads. The backend names those
// pages, so every connection a page makes (its frames, redirects,
// subresources, fetches and sockets) is judged by `Vet` before it is made
// and goes only to the addresses the judgement gives.
class PageReader {
 public:
  // Where a page may connect, given a host (IPv6 without brackets) and a
  // port. Blocking: it may resolve the name.
  using Vet = std::function<DeviceReadAddressPolicy::Decision(const std::string& host, int port)>;

  virtual ~PageReader() = default;
  virtual std::unique_ptr<WebPage> open(WebPage::Events events) = 0;
};

// The browser engine comes as a module that the program opens on its first
// "browser" read: linked in, the engine would start its threads at every
// launch. The module exports one function of this type, with C linkage,
// under the name `pageReaderEntry`; it is called once per process, and the
// reader it makes belongs to the caller.
using MakePageReader = PageReader* (*)(PageReader::Vet vet);
inline constexpr const char* pageReaderEntry = "kw_page_reader_create";

}  // namespace kw::platform
