#pragma once

#include "platform/descriptorlimit.h"
#include "services/httprequestparser.h"

#include <QDateTime>
#include <QtGlobal>

#include <chrono>

namespace tarvel {

// Everything the capture bridge lets its connections hold, and for how long, stated here and nowhere else.
// Whatever peers without the token do, they hold no more than these, and a client that sends its request
// at once (the extension does) finds a place within a second.
//
// Descriptors. What the process may hold, less what the rest of the application needs, is split between
// the connections served (their requests read and answered), those waiting for a place (only their first
// bytes read, to tell the clients that speak from the others), and those lingering after their answer
// (reading and dropping what their clients still send). Each share grows with the limit, within a floor
// (so a small limit still serves a burst, more slowly) and a cap (beyond which a connection costs memory
// more than it helps). Beyond them, connections wait in the system's listen backlog.
//
// Memory. Headers and bodies have budgets of their own, so headers cannot shrink the room for captures: a
// header holds headerBytesHeldFreely without a share, and a longer one takes the largest a header may be
// from maxHeaderBytesHeld, or is told the bridge is busy; a body counts at its declared length against
// maxBodyBytesHeld from the moment the bridge agrees to read it until its reply. Both are given back the
// moment the phase that holds them ends, and the allocator's free memory goes back to the system once the
// bridge has no connection left.
//
// Connections that send nothing. The system holds a connection whose peer has sent nothing for up to
// silentHeldBySystem before the bridge takes it (TCP_DEFER_ACCEPT), so it costs no descriptor and no place,
// and a client that speaks never waits behind it in the backlog: at a hard limit of 1,024 descriptors,
// 400 silent peers held the first /health back 0.47 s, 1,000 of them 1.5 s and more, where the bridge took
// them and waited for their graces to pass. One the system hands over after that is a peer silent all
// along, and goes by its grace as any other.
//
// Time, per phase. A header must be whole within requestTimeout of the connection; while a client that has
// spoken waits for a place, a connection whose header is incomplete gives its place up once it has sent
// nothing for headerGrace, or once headerTime has passed since its first byte, however it keeps sending: a
// peer trickling its header cannot hold a place. A body must arrive within bodyTimeFor() its declared
// length, counted from when the bridge agrees to read it. An answered connection lingers lingerIdle after
// its client last sent, lingerTime at most.
struct CaptureBridgeBudgets {
    // The connections of each kind the bridge holds at once when the process may hold `descriptorLimit`
    // descriptors.
    struct DescriptorShares {
        int served = 0;
        int waiting = 0;
        int lingering = 0;
        bool operator==(const DescriptorShares &) const = default;
    };
    static DescriptorShares descriptorSharesFor(qint64 descriptorLimit);

    // The descriptors left to the rest of the application: its databases, image and model files, the pipes
    // of the processes it starts, the display's connection.
    static constexpr qint64 descriptorsForTheRest = 256;

    // The bytes of a header held without a share of maxHeaderBytesHeld.
    static constexpr qint64 headerBytesHeldFreely = 8 * 1024;
    // How long an answered connection goes on reading what its client sends while nothing comes, and at most.
    static constexpr std::chrono::seconds lingerIdle{2};
    static constexpr std::chrono::seconds lingerTime{30};
    // What an answered connection reads beyond the rest of the body its request declared.
    static constexpr qint64 lingerSlackBytes = 64 * 1024;
    // The most it reads after its answer, whatever the request declared.
    static constexpr qint64 lingerMaxBytes = 512LL * 1024 * 1024;
    // The slowest a body may arrive beyond the request time-out: a capture of 256 MB has a minute in all.
    static constexpr qint64 slowestBodyBytesPerSecond = 8 * 1024 * 1024;

    HttpRequestParser::Limits limits;
    int maxConnections = descriptorSharesFor(openDescriptorLimit()).served;
    int maxWaitingConnections = descriptorSharesFor(openDescriptorLimit()).waiting;
    int maxLingeringConnections = descriptorSharesFor(openDescriptorLimit()).lingering;
    // The longest headers of a few hundred connections at once.
    qint64 maxHeaderBytesHeld = 16LL * 1024 * 1024;
    // One capture of the largest size with room for smaller ones beside it; a second large one is refused
    // (503) rather than held too.
    qint64 maxBodyBytesHeld = 320LL * 1024 * 1024;
    std::chrono::milliseconds requestTimeout{30000};
    std::chrono::milliseconds headerGrace{500};
    std::chrono::milliseconds headerTime{1000};
    // Whole seconds, as the system counts them; 0: the bridge takes every connection as it comes.
    std::chrono::seconds silentHeldBySystem{30};

    // How long a body of `bytes` may take to arrive once the bridge reads it.
    std::chrono::milliseconds bodyTimeFor(qint64 bytes) const;
    // When a connection whose header is incomplete gives its place up to a client that waits: headerGrace
    // after its peer last sent bytes (or connected), or headerTime after its first byte (invalid: none yet),
    // whichever comes first.
    QDateTime headerYieldsPlaceAt(const QDateTime &firstHeardAt, const QDateTime &lastHeardAt) const;
};

} // namespace tarvel
