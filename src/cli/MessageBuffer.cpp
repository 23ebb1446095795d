#include "cli/MessageBuffer.h"

namespace kvor::cli {

void MessageBuffer::Push(BrokerMessage m, long long told) {
    // A message handed to the broker is not dropped: it may well arrive, and then it would be
    // counted twice. The oldest waiting one goes.
    while (entries_.size() - sent_ >= bound_) {
        const auto oldest = entries_.begin() + static_cast<std::ptrdiff_t>(sent_);
        dropped_ += 1 + oldest->told;
        ++droppedTotal_;
        entries_.erase(oldest);
    }
    entries_.push_back(Entry{nextId_++, std::move(m), 0, false, told});
}

const BrokerMessage* MessageBuffer::TakeNext(std::uint64_t& id) {
    if (sent_ >= entries_.size()) return nullptr;
    Entry& e = entries_[sent_++];
    id = e.id;
    return &e.message;
}

void MessageBuffer::MarkSent(std::uint64_t id, int mid, bool awaitAck) {
    for (std::size_t i = sent_; i-- > 0;) {
        if (entries_[i].id != id) continue;
        entries_[i].mid = mid;
        entries_[i].done = !awaitAck;
        break;
    }
    PopDone();
}

void MessageBuffer::Acknowledge(int mid) {
    for (std::size_t i = 0; i < sent_; ++i) {
        if (!entries_[i].done && entries_[i].mid == mid) {
            entries_[i].done = true;
            break;
        }
    }
    PopDone();
}

void MessageBuffer::ResendUnacknowledged() {
    PopDone();
    // A done message behind an unacknowledged one is sent again too: the order holds.
    for (std::size_t i = 0; i < sent_; ++i) {
        entries_[i].mid = 0;
        entries_[i].done = false;
    }
    sent_ = 0;
}

long long MessageBuffer::TakeDropped() {
    const long long n = dropped_;
    dropped_ = 0;
    return n;
}

void MessageBuffer::PopDone() {
    while (sent_ > 0 && entries_.front().done) {
        entries_.pop_front();
        --sent_;
    }
}

}  // namespace kvor::cli
