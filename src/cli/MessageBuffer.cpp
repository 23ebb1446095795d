#include "cli/MessageBuffer.h"

namespace kvor::cli {

void MessageBuffer::Push(std::string topic, Make make) {
    // A message once handed to the broker is not dropped, also when it waits to go again
    // after a lost connection: it may well have arrived, and then it would be counted twice,
    // and its payload, which tells of the drops before it, is made. The oldest message not yet
    // handed out goes, and the next one, not yet handed out either (or this one), tells of it.
    long long before = 0;
    while (entries_.size() - made_ >= bound_) {
        auto oldest = entries_.begin() + static_cast<std::ptrdiff_t>(made_);
        const long long lost = 1 + oldest->dropped;
        ++droppedTotal_;
        oldest = entries_.erase(oldest);
        if (oldest != entries_.end())
            oldest->dropped += lost;
        else
            before += lost;
    }
    entries_.push_back(Entry{nextId_++, {std::move(topic), {}}, std::move(make), before});
}

const BrokerMessage* MessageBuffer::TakeNext(std::uint64_t& id) {
    if (sent_ >= entries_.size()) return nullptr;
    Entry& e = entries_[sent_++];
    if (e.make) {
        e.message.payload = e.make(e.dropped);
        e.make = nullptr;
        ++made_;
    }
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

void MessageBuffer::PopDone() {
    while (sent_ > 0 && entries_.front().done) {
        entries_.pop_front();
        --sent_;
        --made_;
    }
}

}  // namespace kvor::cli
