#include "core/records.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace quadrigo {
namespace {

TEST(Layouts, HaveTheirFixedWidths) {
    EXPECT_EQ(partyLayout().width(), 652);
    EXPECT_EQ(headerLayout().width(), 5000);
    EXPECT_EQ(vatLayout().width(), 5000);
    EXPECT_EQ(partyLineLayout().width(), 1025);
    EXPECT_EQ(ledgerLineLayout().width(), 5000);
}

// Columns (from 1) of a few fields, as Velmo reads them.
TEST(Layouts, PutEachFieldAtItsColumn) {
    Record t(headerLayout());
    t.set(T3_causale, "001").set(T13_date, "31012024").number(T19_shortProtocol, 42).set(T29_endMark, "3");
    std::string line = t.render();
    EXPECT_EQ(line.substr(21, 3), "001");        // 22-24
    EXPECT_EQ(line.substr(158, 8), "31012024");  // 159-166
    EXPECT_EQ(line.substr(242, 5), "00042");     // 243-247
    EXPECT_EQ(line[387], '3');                   // 388

    Record m(ledgerLineLayout());
    m.set(M6_side, "A").amount(M7_amount, *Amount::parse("-1,5"));
    line = m.render();
    EXPECT_EQ(line[112], 'A');                          // 113
    EXPECT_EQ(line.substr(113, 15), "000000000001,50");  // 114-128
    EXPECT_EQ(line[128], '-');                          // 129
}

TEST(Layouts, JoinedFieldsShareTheirColumns) {
    Layout joined = ledgerLineLayout().joined(M3_ledgerAccount, M4_partyAccount);
    EXPECT_EQ(joined.width(), 5000);
    EXPECT_EQ(joined.widthOf(M3_ledgerAccount), 60);
    EXPECT_EQ(joined.widthOf(M4_partyAccount), 0);
    Record m(joined);
    std::string account(45, 'X');
    m.set(M1_type, "M").set(M3_ledgerAccount, account).set(M6_side, "D");
    std::string line = m.render();
    EXPECT_EQ(line.substr(2, 45), account);  // runs on into the columns of M4
    EXPECT_EQ(line[112], 'D');

    Layout shortLine = partyLineLayout().endingAfter(M8_sign);
    EXPECT_EQ(shortLine.width(), 129);
}

TEST(Record, NeverRendersAWrongLength) {
    Record t(headerLayout());
    for (int f = T1_type; f <= T30_filler; ++f) t.set(f, std::string(6000, 'x'));
    EXPECT_EQ(t.render().size(), 5000u);
}

TEST(Record, StopsOnNumbersAndAmountsThatDoNotFit) {
    Record t(headerLayout());
    EXPECT_THROW(t.number(T19_shortProtocol, 100000), RunStopped);
    EXPECT_THROW(t.number(T16_protocol, -1), RunStopped);
    EXPECT_NO_THROW(t.number(T19_shortProtocol, 99999));
    EXPECT_THROW(t.amount(T25_total, *Amount::parse("1000000000000")), RunStopped);
    try {
        t.amount(T25_total, *Amount::parse("1000000000000"));
    } catch (const RunStopped& e) {
        EXPECT_NE(e.message().text.find("T25"), std::string::npos) << e.message().text;
    }
}

}  // namespace
}  // namespace quadrigo
