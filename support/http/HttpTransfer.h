#pragma once

#include <coroutine>
#include <memory>
#include <string>

#include "support/async/Task.h"
#include "support/http/HttpError.h"
#include "support/http/HttpRequest.h"

namespace kw {

namespace detail {
struct HttpTransferState;
}

// One request in flight on an HttpSession, seen from the task that awaits
// it. The transfer runs on the HTTP I/O thread; each await resumes on the
// awaiting task's executor. Cancelling the awaiting task while it waits
// cancels the transfer and ends the wait with kw::CancellationError.
// Destroying an unfinished transfer cancels it.
class HttpTransfer {
 public:
  explicit HttpTransfer(std::shared_ptr<detail::HttpTransferState> state);
  HttpTransfer(HttpTransfer&&) noexcept;
  HttpTransfer& operator=(HttpTransfer&&) noexcept;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer();

  class Awaiter {
   public:
    bool await_ready() const;
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
      return suspend(handle, detail::contextOf(handle));
    }

   protected:
    enum class Goal { head, body };
    Awaiter(std::shared_ptr<detail::HttpTransferState> state, Goal goal);
    bool suspend(std::coroutine_handle<> handle, detail::TaskContext& context);

    std::shared_ptr<detail::HttpTransferState> state_;
    Goal goal_;
    detail::Suspension suspension_;
  };

  class HeadAwaiter : public Awaiter {
   public:
    explicit HeadAwaiter(std::shared_ptr<detail::HttpTransferState> state) : Awaiter(std::move(state), Goal::head) {}
    HttpHead await_resume();
  };

  class BodyAwaiter : public Awaiter {
   public:
    explicit BodyAwaiter(std::shared_ptr<detail::HttpTransferState> state) : Awaiter(std::move(state), Goal::body) {}
    std::string await_resume();
  };

  // The answer's head; throws HttpError when the transfer ended without one.
  HeadAwaiter head();
  // The body bytes that arrived since the last call, at least one; an empty
  // text once the body has ended. Throws HttpError when the body failed.
  BodyAwaiter nextBody();

  // Ends the transfer; a wait in progress ends with HttpError. Safe from
  // any thread; no effect once the transfer has ended.
  void cancel();

 private:
  std::shared_ptr<detail::HttpTransferState> state_;
};

}  // namespace kw
