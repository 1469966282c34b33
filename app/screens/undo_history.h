// A history of changes for undo and redo: each step keeps the state before the change and
// what the change was (its tag). Undo goes back to the state before the last change and keeps
// the state it leaves for redo; a new change drops every step that could be redone. Past
// the limit the oldest steps go.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace kalvoset {

template <class State, class Tag>
class UndoHistory {
 public:
  struct Step {
    State state;  // the state to go to
    Tag tag;      // what the change was that the step takes back or makes again
  };

  explicit UndoHistory(std::size_t limit) : limit_(limit) {}

  // A change was made from before; tag tells what it was.
  void record(State before, Tag tag) {
    redo_.clear();
    undo_.push_back(Step{std::move(before), std::move(tag)});
    while (undo_.size() > limit_) undo_.pop_front();
  }

  // The state before the last change, or nothing when there is none; now (the state the
  // undo leaves) can be made again by redo.
  std::optional<Step> undo(State now) { return move_step(undo_, redo_, std::move(now)); }
  // The state the last undo left, or nothing when there is none; now goes back on the undo
  // steps.
  std::optional<Step> redo(State now) { return move_step(redo_, undo_, std::move(now)); }

  std::size_t undo_steps() const { return undo_.size(); }
  std::size_t redo_steps() const { return redo_.size(); }

 private:
  static std::optional<Step> move_step(std::deque<Step>& from, std::deque<Step>& to, State now) {
    if (from.empty()) return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back(Step{std::move(now), step.tag});
    return step;
  }

  std::size_t limit_;
  std::deque<Step> undo_;
  std::deque<Step> redo_;
};

}  // namespace kalvoset
