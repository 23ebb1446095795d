#include "cli/MessageBuffer.h"

namespace kvor::cli {

void MessageBuffer::Push(BrokerMessage m, long long told) {
    while (entries_.size() >= bound_) {
        dropped_ += 1 + entries_.front().told;
        ++droppedTotal_;
        entries_.pop_front();
        if (sent_ > 0) --sent_;
    }
    entries_.push_back(Entry{nextId_++, std::move(m), 0, false, told});
}

const BrokerMessage* MessageBuffer::NextUnsent(std::uint64_t& id) const {
    if (sent_ >= entries_.size()) return nullptr;
    id = entries_[sent_].id;
    return &entries_[sent_].message;
}

void MessageBuffer::MarkSent(std::uint64_t id, int mid, bool awaitAck) {
    if (sent_ >= entries_.size() || entries_[sent_].id != id) return;  // dropped meanwhile
    Entry& e = entries_[sent_++];
    e.mid = mid;
    e.done = !awaitAck;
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
