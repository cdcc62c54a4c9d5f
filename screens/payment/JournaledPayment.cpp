/*
 * Carries one payment from journal entry to a told result. An entry is written, the request sent,
 * and the answer marks it paid, not paid or pending; a pending one goes to the reconciler, whose
 * outcome comes back through the same screen callbacks. The journal holds the lasting state, while
 * the reconciler pointer doubles as the flag that a check is running. Telling is claimed in the
 * journal, which is shared with the code that reports interrupted payments. The object must be
 * owned by a shared_ptr, as its callbacks take shared and weak pointers to it.
 */
#include "screens/payment/JournaledPayment.h"

#include "platform/Log.h"
#include "screens/payment/ScannedCode.h"
#include "service/IntegerValue.h"
#include "service/PaymentOutcome.h"

namespace {
PaymentJournal journal() { return PaymentJournal(BackendManager::ShareInstance()->prefs); }
}  // namespace

// The entry gets a masked form and a digest of the code, not the code itself. It serves as a
// pattern to match and to begin from; the id used afterwards comes from the entry that begin
// returns.
JournalEntry JournaledPayment::describe(JournalEntry::Kind kind, std::int64_t amount,
                                        const std::string& holderAccount, const std::string& code) {
    JournalEntry e;
    e.kind = kind;
    e.amount = amount;
    e.saleAccount = BackendManager::ShareInstance()->account.value_or("");
    e.holderAccount = holderAccount;
    e.maskedCode = scanned_code::masked(code);
    e.codeDigest = journal().digestOf(code).value_or("");  // none: the payment is not sent
    return e;
}

std::string JournaledPayment::undeterminedMessage(const std::vector<PaymentCandidate>& candidates) {
    std::string text = kUndetermined;
    for (const auto& c : candidates) text += "\nPG - " + c.transid + " (" + c.transdate + ")";
    return text;
}

bool JournaledPayment::checkFirst(const JournalEntry& like) {
    // A running check blocks any payment, even a different one, because there is room for one
    // reconciler at a time.
    if (isChecking()) return true;
    auto earlier = journal().unresolvedLike(like);
    if (!earlier) return false;
    // Written by a run that ended before the answer: as unknown as a lost answer.
    if (earlier->state == JournalEntry::State::Sending && earlier->run != PaymentJournal::currentRun())
        journal().markPending(earlier->id);
    check(earlier->id);
    return true;
}

void JournaledPayment::pay(BaseViewController& owner, const JournalEntry& like, const BaseViewController::Call& send) {
    // Has to precede begin: the entry written there would itself be an unresolved one like this
    // payment.
    if (checkFirst(like)) return;
    const auto entry = journal().begin(like);
    if (!entry) {
        owner.showAlertView(kNotWritten);
        return;
    }
    // The callbacks hold this object strongly, so the answer is still journaled if the screen goes
    // away meanwhile. The screen itself is held weakly.
    auto self = shared_from_this();
    std::weak_ptr<BaseViewController> screen = std::static_pointer_cast<BaseViewController>(owner.shared_from_this());
    // A success without a body is no answer either: the screen's call ends with nothing, and
    // the payment is checked after it.
    auto sendWatched = [send, self, id = entry->id](BackendManager& backend, CompletionHandler handler) {
        send(backend, [handler, self, id](const std::optional<Error>& error, const std::optional<JSON>& response) {
            handler(error, response);
            if (!error && !response) self->unknown(id);
        });
    };
    const bool started = owner.callServer(
        sendWatched, [self, like, id = entry->id](const JSON& response) { self->answered(id, like, response); },
        [self, screen, id = entry->id](const Error& error) { self->failed(id, error, screen.lock()); });
    // No call went out, so the entry is closed. Left open, it would make the next try of the same
    // payment a check instead of a send.
    if (!started) journal().markNotPaid(entry->id);
}

void JournaledPayment::tellPaid(std::int64_t id, const std::string& transid) {
    // Claimed before showing: if another path has already told this payment, the claim fails and
    // nothing is shown again.
    if (journal().claimTelling(id) && screen_.paid) screen_.paid(transid);
}

void JournaledPayment::answered(std::int64_t id, const JournalEntry& like, const JSON& response) {
    if (paymentOutcome(std::nullopt, response) == PaymentOutcome::Unknown) {
        platform::log("%@", {"The payment's answer could not be read"});
        unknown(id);
        return;
    }
    // "Status" decides the result; on success "ResponseCode" carries the transaction code.
    if (integerValue(response, "Status") >= 1) {
        const std::string transid = textValue(response, "ResponseCode");
        journal().markPaid(id, transid);
        tellPaid(id, transid);
        return;
    }
    journal().markNotPaid(id);
    // The refusal is shown from here, so the claim keeps a later check from also reporting this
    // entry as not done.
    journal().claimTelling(id);
    // A one-time code works once: refused after an earlier try of the same code that paid or
    // whose outcome is open, it was that try that spent it.
    if (like.kind == JournalEntry::Kind::OneTime) {
        std::optional<JournalEntry> earlier;
        // Keeps the last match before this entry: with 3 paid, 5 pending and 7 just refused, 5 is
        // taken. Tries known to be unpaid are passed over, as they cannot have spent the code.
        for (const auto& e : journal().entries())
            if (e.id < id && e.samePayment(like) && e.state != JournalEntry::State::NotPaid) earlier = e;
        if (earlier && earlier->state == JournalEntry::State::Paid) {
            // The claim's result is ignored on purpose: the driver is waiting for an answer to
            // this try, so the earlier payment is shown even if it was told before.
            journal().claimTelling(earlier->id);
            if (screen_.paid) screen_.paid(earlier->transid);
            return;
        }
        if (earlier) {
            if (earlier->state == JournalEntry::State::Sending && earlier->run != PaymentJournal::currentRun())
                journal().markPending(earlier->id);
            auto& refused = screen_.refused;
            // The refusal is held back until the earlier try settles: paid shows that payment, not
            // paid shows this refusal. The captured reference stays valid because check runs the
            // callback only while it holds this object.
            check(earlier->id, [&refused, response] {
                if (refused) refused(response);
            });
            return;
        }
    }
    if (screen_.refused) screen_.refused(response);
}

void JournaledPayment::failed(std::int64_t id, const Error& error, const std::shared_ptr<BaseViewController>& screen) {
    // Only an error that proves the request was not sent may close the entry as unpaid; any other
    // leaves the charge possible and goes on to a check.
    if (paymentOutcome(error, std::nullopt) == PaymentOutcome::NotSent) {
        journal().markNotPaid(id);  // nothing reached the server: the call ends as any other
        journal().claimTelling(id);
        if (screen) screen->showCallFailure(error);
        if (screen_.notSent) screen_.notSent();
        return;
    }
    unknown(id);
}

void JournaledPayment::unknown(std::int64_t id) {
    // Marked before the check starts, so the journal keeps the open outcome even if the check is
    // cut short.
    journal().markPending(id);
    check(id);
}

void JournaledPayment::check(std::int64_t id, std::function<void()> onNotPaid) {
    if (screen_.checking) screen_.checking(true);
    // The screen owns this and this owns the check: a screen that is left ends its tries.
    std::weak_ptr<JournaledPayment> weak = weak_from_this();
    // Passed to the reconciler as well as used for the final outcome. Called by the reconciler
    // directly, it shows the message but leaves the check running and the checking state on.
    auto undetermined = [weak](const PaymentReconciler::Outcome& o) {
        auto self = weak.lock();
        if (self && self->screen_.undetermined) self->screen_.undetermined(undeterminedMessage(o.candidates));
    };
    reconciler_ = PaymentReconciler::check(
        journal(), PaymentReconciler::sourceOf(BackendManager::ShareInstance()), id,
        [weak, onNotPaid, undetermined](const PaymentReconciler::Outcome& o) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the screen is told anything, so its callbacks already find isChecking
            // false and may start a new payment.
            self->reconciler_.reset();
            if (self->screen_.checking) self->screen_.checking(false);
            switch (o.result) {
                case PaymentReconciler::Result::Paid:
                    self->tellPaid(o.id, o.transid);
                    break;
                case PaymentReconciler::Result::NotPaid:
                    // The claim is tried first in both cases, but a given onNotPaid runs even when
                    // it fails: it reports the newer refused try, which the earlier entry's claim
                    // does not cover.
                    if (!journal().claimTelling(o.id) && !onNotPaid) break;  // told elsewhere already
                    if (onNotPaid)
                        onNotPaid();
                    else if (self->screen_.notPaid)
                        self->screen_.notPaid();
                    break;
                case PaymentReconciler::Result::Unresolved:
                    undetermined(o);
                    break;
            }
        },
        undetermined);
}
