/*
 * Keeps secrets in a map in memory and mirrors them as one text item in another store, whose reads
 * and writes run on a worker. load() merges the item of an earlier run into the map, keep() writes
 * the whole map, and removeSecret() clears the item. All three go through ask(), which brings the
 * answer back on the main queue. The first failure sets a shared flag that stops further keyring
 * calls, while the map goes on working.
 */
#include "platform/KeyringCredentialStore.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "farepay-secrets/1\n";

// "<length>:<bytes>" at `at`; false when the text does not hold one there.
bool readPiece(std::string_view text, std::size_t& at, std::string& piece) {
    const auto colon = text.find(':', at);
    // At most six digits, so the length cannot pass 999999 or overflow; an empty length is refused
    // too.
    if (colon == std::string_view::npos || colon == at || colon - at > 6) return false;
    std::size_t length = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        length = length * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    // In "3:ab" only two bytes follow the colon, so 3 is refused here; substr would silently give
    // the shorter piece.
    if (length > text.size() - colon - 1) return false;
    piece.assign(text.substr(colon + 1, length));
    at = colon + 1 + length;
    return true;
}

void appendPiece(std::string& out, const std::string& piece) {
    out += std::to_string(piece.size());
    out += ':';
    out += piece;
}

}  // namespace

KeyringCredentialStore::KeyringCredentialStore(std::shared_ptr<CredentialStore> keyring, Duration lookupDeadline)
    : keyring_(std::move(keyring)), deadline_(lookupDeadline) {}

KeyringCredentialStore::~KeyringCredentialStore() {
    // A call the keyring never answers would hold the worker (and so the exit) for its bus's
    // time-out; what is still queued then fails at once.
    if (*pending_ > 0 && keyring_) keyring_->interrupt();
    worker_.reset();
}

// A map of "a" to "xy" becomes the header and then "1:a2:xy". The lengths let names and values
// hold colons or line breaks without escaping.
std::string KeyringCredentialStore::encode(const std::map<std::string, std::string>& secrets) {
    std::string out(kHeader);
    for (const auto& [name, value] : secrets) {
        appendPiece(out, name);
        appendPiece(out, value);
    }
    return out;
}

std::map<std::string, std::string> KeyringCredentialStore::decode(const std::string& text) {
    std::map<std::string, std::string> secrets;
    if (text.compare(0, kHeader.size(), kHeader) == 0) {
        std::size_t at = kHeader.size();
        std::string name, value;
        bool whole = true;
        while (whole && at < text.size()) {
            // A name without its value also ends the list as broken, and then none of its pairs
            // are used.
            whole = readPiece(text, at, name) && readPiece(text, at, value);
            secrets[name] = value;
        }
        if (whole) return secrets;
        secrets.clear();
    }
    // Text without the header, or with a broken list behind it, is taken whole as the single
    // secret named kItem.
    secrets[kItem] = text;
    return secrets;
}

bool KeyringCredentialStore::available() { return keyring_ && !*broken_; }

bool KeyringCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    values_[name] = secret;
    // answered() looks only at whether the name is present: a value set or removed before the
    // look-up ends must win over the older one from the keyring.
    changed_[name] = true;
    return available();
}

std::optional<std::string> KeyringCredentialStore::secret(const std::string& name) {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool KeyringCredentialStore::removeSecret(const std::string& name) {
    values_.erase(name);
    changed_[name] = false;
    // One clear stands for any number of removals in a row.
    if (!lastAskIsClear_ && available()) {
        lastAskIsClear_ = true;
        // The item holds all the secrets together, so this clears every one from the keyring;
        // those still in values_ return there only with the next keep().
        ask([](CredentialStore& keyring) { return keyring.removeSecret(kItem); },
            [this](bool ok) {
                if (!ok) fail("the keyring could not forget the remembered login");
            });
    }
    return true;
}

void KeyringCredentialStore::load(std::function<void()> loaded) {
    if (stage_ == Stage::Answered) {
        if (loaded) loaded();
        return;
    }
    if (loaded) waiting_.push_back(std::move(loaded));
    if (stage_ == Stage::Asking) return;
    stage_ = Stage::Asking;
    lastAskIsClear_ = false;
    // Shared by both lambdas, which outlive this call: the worker fills it before the answer on
    // the main queue reads it.
    auto item = std::make_shared<std::optional<std::string>>();
    ask(
        [item](CredentialStore& keyring) {
            *item = keyring.secret(kItem);
            // Nothing found is an answer too (an empty or locked keyring); a failed call is not.
            return item->has_value() || keyring.available();
        },
        [this, item](bool ok) { answered(ok, *item); });
    // The weak pointer keeps the timer from prolonging the store's life, and a look-up already
    // answered leaves the timer nothing to do.
    mainQueue().postDelayed(deadline_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->stage_ != Stage::Asking) return;
        self->lookupTimedOut_ = true;
        self->keyring_->interrupt();  // the look-up then fails at once, and so does what waits behind it
    });
}

void KeyringCredentialStore::answered(bool ok, const std::optional<std::string>& item) {
    stage_ = Stage::Answered;
    if (!ok) {
        fail(lookupTimedOut_ ? "the keyring did not answer in time" : "the keyring could not be read");
    } else if (item) {
        for (auto& [name, value] : decode(*item))
            if (changed_.find(name) == changed_.end()) values_[name] = value;
    }
    // Moved out before the calls, so a callback may call load() again; the stage is already
    // Answered and that call returns at once.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& callback : waiting) callback();
}

void KeyringCredentialStore::keep(std::function<void(bool)> kept) {
    // A write now follows any earlier clear, so the next removal has to ask the keyring again.
    lastAskIsClear_ = false;
    const bool empty = values_.empty();
    ask(
        [text = encode(values_), empty](CredentialStore& keyring) {
            return empty ? keyring.removeSecret(kItem) : keyring.setSecret(kItem, text);
        },
        [this, kept = std::move(kept)](bool ok) {
            if (!ok) fail("the keyring did not keep the login");
            if (kept) kept(ok);
        });
}

void KeyringCredentialStore::interrupt() {
    *broken_ = true;
    if (keyring_) keyring_->interrupt();
}

void KeyringCredentialStore::ask(std::function<bool(CredentialStore&)> call, std::function<void(bool)> answer) {
    auto queue = environment().mainQueue;
    if (!queue) queue = std::shared_ptr<MainQueue>(&mainQueue(), [](MainQueue*) {});  // aborts with a clear message
    // The answers hold a bare this, so they run only if the store still exists when the posted
    // task does. The store must be owned by a shared_ptr, or weak stays empty and no answer runs.
    auto deliver = [queue, weak = weak_from_this(), answer = std::move(answer)](bool ok) {
        queue->post([weak, answer, ok] {
            if (weak.lock()) answer(ok);
        });
    };
    // Even a refusal is posted, so the answer does not run inside the caller's own call.
    if (!available()) return deliver(false);
    if (!worker_) worker_ = std::make_unique<SerialQueue>("keyring");
    // Counts calls queued or running; the destructor interrupts the keyring only when some remain.
    ++*pending_;
    // Captures shared copies instead of this, so a task does not touch the store's members while
    // it is being destroyed.
    worker_->async([keyring = keyring_, broken = broken_, pending = pending_, call = std::move(call),
                    deliver = std::move(deliver)] {
        const bool ok = !*broken && call(*keyring);
        if (!ok) *broken = true;  // what is queued behind it is answered without asking
        --*pending;
        deliver(ok);
    });
}

void KeyringCredentialStore::fail(const std::string& why) {
    *broken_ = true;
    if (failureLogged_) return;
    failureLogged_ = true;
    log("%@: the login's secrets stay in memory until the application quits, and the keyring is not asked again",
        {why});
}

}  // namespace platform
