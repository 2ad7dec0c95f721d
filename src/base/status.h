#pragma once
// Errors as values. A Status is either ok (no error) or carries a text and at most one
// wrapped cause. Nothing in the service throws for an expected failure.

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace airlatch {

class Status {
 public:
  /// The absent error.
  Status() = default;

  static Status ok() { return Status(); }
  static Status error(std::string text) { return Status(std::move(text), nullptr); }
  /// An error whose text is `text` and whose cause is `cause` (the "%w" form).
  static Status wrap(const Status& cause, std::string text) {
    return Status(std::move(text), std::make_shared<Status>(cause));
  }

  bool isOk() const { return !failed_; }
  bool failed() const { return failed_; }
  /// The error's text; empty for ok.
  const std::string& text() const { return text_; }
  /// The wrapped cause, or nullptr.
  const Status* cause() const { return cause_.get(); }
  /// The text as a log line prints a value: "<nil>" for ok.
  std::string describe() const { return failed_ ? text_ : "<nil>"; }

 private:
  Status(std::string text, std::shared_ptr<Status> cause)
      : failed_(true), text_(std::move(text)), cause_(std::move(cause)) {}

  bool failed_ = false;
  std::string text_;
  std::shared_ptr<Status> cause_;
};

/// A value or the error that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}       // NOLINT: implicit by design
  Result(Status error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool isOk() const { return value_.has_value(); }
  const Status& status() const { return error_; }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

 private:
  std::optional<T> value_;
  Status error_;
};

}  // namespace airlatch
