/*
 * Checks when an observable value tells its observers about a change and who may make one. set
 * compares first and reports whether it changed anything, while mutate publishes each time.
 * Observations end with their owner or by id, and a const reference allows reading and observing
 * only.
 */
#include "platform/observable.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tarvel;

TEST(Observable, set_publishes_only_when_the_value_changes) {
    Observable<QString> status(QStringLiteral("idle"));
    QObject owner;
    QStringList published;
    status.observe(&owner, [&](const QString &value) { published << value; });

    EXPECT_FALSE(status.set(QStringLiteral("idle")));
    EXPECT_TRUE(status.set(QStringLiteral("running")));
    EXPECT_FALSE(status.set(QStringLiteral("running")));

    // Three calls but one publication: both sets that repeated the current value returned false
    // and stayed silent.
    EXPECT_EQ(published, QStringList({"running"}));
    EXPECT_EQ(status.get(), QStringLiteral("running"));
}

TEST(Observable, mutate_publishes_even_when_nothing_changed) {
    Observable<QStringList> names;
    QObject owner;
    QList<QStringList> published;
    names.observe(&owner, [&](const QStringList &value) { published << value; });

    names.mutate([](QStringList &list) { list << QStringLiteral("a"); });
    // The callback leaves the list alone, yet observers get {"a"} a second time, because mutate
    // does not compare.
    names.mutate([](QStringList &) {});

    EXPECT_EQ(published, QList<QStringList>({{"a"}, {"a"}}));
}

TEST(Observable, drops_observers_with_their_owner_and_by_id) {
    Observable<int> count;
    auto *shortLived = new QObject;
    QObject owner;
    int shortLivedCalls = 0;
    int removedCalls = 0;
    count.observe(shortLived, [&](int) { ++shortLivedCalls; });
    const ObserverId removed = count.observe(&owner, [&](int) { ++removedCalls; });

    // Both observers must be gone before the value changes, as set calls whoever is still
    // registered.
    delete shortLived;
    count.removeObserver(removed);
    count.set(1);

    EXPECT_EQ(shortLivedCalls, 0);
    EXPECT_EQ(removedCalls, 0);
}

// An owner hands out a const reference to a value only it may change.
template <typename T>
concept Changeable = requires(T &observable) {
    observable.set(1);
    observable.mutate([](int &) {});
};

TEST(Observable, a_const_reference_reads_and_observes_but_cannot_change_the_value) {
    // Checked at compile time. The first assertion guards the second: a concept that no type met
    // would make the negative one pass for nothing.
    static_assert(Changeable<Observable<int>>);
    static_assert(!Changeable<const Observable<int>>);
    Observable<int> count;
    const Observable<int> &view = count;
    QObject owner;
    QList<int> published;
    const ObserverId id = view.observe(&owner, [&](int value) { published << value; });

    count.set(1);
    view.removeObserver(id);
    // Comes after the removal, so the observer has seen just 1 while the view, which refers to the
    // same object, reads 2.
    count.set(2);

    EXPECT_EQ(published, QList<int>{1});
    EXPECT_EQ(view.get(), 2);
}
