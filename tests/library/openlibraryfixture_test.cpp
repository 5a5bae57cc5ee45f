// The open-library fixture's own end: an open a test gave up on at its time-out, as a slow one under load
// is, still waits on the database when the fixture ends, and the manager must not go before it.
#include "library/openlibraryfixture.h"

#include "library/librarynotification.h"
#include "platform/blockingwait.h"

#include <stdexcept>

namespace tarvel::test {
namespace {

// The fixture of a test of its own, made and ended inside the test below.
class FixtureUnderTest final : public OpenLibraryTest {
public:
    using OpenLibraryTest::createLibrary;
    using OpenLibraryTest::makeManager;
    using OpenLibraryTest::makeRegistry;
    using OpenLibraryTest::manager;

private:
    void TestBody() override {}
};

TEST(OpenLibraryFixture, an_open_given_up_at_its_time_out_ends_before_the_fixture_destroys_its_manager) {
    NotificationCenter center;
    QObject observer;
    QStringList events;
    center.observe(LibraryNotification::libraryDidOpen, &observer,
                   [&events](const Notification &) { events.append(QStringLiteral("opened")); });
    {
        FixtureUnderTest fixture;
        fixture.makeRegistry();
        fixture.makeManager({}, &center);
        const Library library = fixture.createLibrary(QStringLiteral("Slow"));
        QObject::connect(fixture.manager.get(), &QObject::destroyed,
                         [&events] { events.append(QStringLiteral("manager destroyed")); });
        // Given up before the database has answered once.
        EXPECT_THROW(blockingWait(fixture.manager->openLibrary(library), std::chrono::milliseconds(0)),
                     std::runtime_error);
    }
    // Whatever the open left to resume runs now.
    deliverPostedEvents();

    EXPECT_EQ(events, (QStringList{QStringLiteral("opened"), QStringLiteral("manager destroyed")}));
}

} // namespace
} // namespace tarvel::test
