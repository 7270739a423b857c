#pragma once
// The request a caller sets before it calls a list or a form, and the
// response the callee leaves for it.
#include <functional>
#include <memory>

namespace norvala::ui {

enum class Request { None, Insert, Change, Delete, Select };
enum class Response { Completed, Cancelled };

// What a called window leaves for its caller, written before it closes.
struct CallResult {
    Response response = Response::Cancelled;
};
using CallResultPtr = std::shared_ptr<CallResult>;
using ResponseCallback = std::function<void(Response)>;

}  // namespace norvala::ui
