#include "core/records.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "tests/support/test_support.hpp"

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
    EXPECT_EQ(test::field(line, T3_causale), "001");
    EXPECT_EQ(test::field(line, T13_date), "31012024");
    EXPECT_EQ(test::field(line, T19_shortProtocol), "00042");
    EXPECT_EQ(line[387], '3');                   // 388

    Record m(ledgerLineLayout());
    m.set(M6_side, "A").amount(M7_amount, *Amount::parse("-1,5"));
    line = m.render();
    EXPECT_EQ(line[112], 'A');                          // 113
    EXPECT_EQ(test::field(line, M7_amount), "000000000001,50");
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
    EXPECT_EQ(test::column(line, 3, 47), account);  // runs on into the columns of M4
    EXPECT_EQ(line[112], 'D');

    Layout shortLine = partyLineLayout().endingAfter(M8_sign);
    EXPECT_EQ(shortLine.width(), 129);
}

// The party line variants some writers need: a description written whole after M8, and the
// line of 5,004 columns that carries its filler on the same line.
TEST(Layouts, PartyLineVariants) {
    EXPECT_TRUE(partyLineLayout().fillerLineAfter());
    EXPECT_FALSE(ledgerLineLayout().fillerLineAfter());

    constexpr int kDescription = M9_filler + 1;
    Layout described = partyLineLayout().inserted(M9_filler, kDescription, Layout::kAsLong);
    EXPECT_TRUE(described.fillerLineAfter());
    Record m(described);
    m.set(M1_type, "M").set(M2_kind, "C").set(M6_side, "A").set(kDescription, "Pagamento fattura * 12   ");
    std::string line = m.render();
    EXPECT_EQ(line.size(), 1025u + 25u);
    EXPECT_EQ(test::column(line, 130, 154), "Pagamento fattura * 12   ");  // whole, uncut
    EXPECT_EQ(test::column(line, 155, 1050), std::string(896, ' '));
    m.set(kDescription, "");
    EXPECT_EQ(m.render().size(), 1025u);

    Layout oneLine = partyLineLayout().resized(M9_filler, 896 + 3979).withFillerLineAfter(false);
    EXPECT_EQ(oneLine.width(), 5004);
    EXPECT_FALSE(oneLine.fillerLineAfter());
}

TEST(Record, NeverRendersAWrongLength) {
    Record t(headerLayout());
    for (int f = T1_type; f <= T30_filler; ++f) t.set(f, std::string(6000, 'x'));
    EXPECT_EQ(t.render().size(), 5000u);
    // A line break inside a value would end the line early: it becomes a space.
    t.set(T11_description, "riga uno\r\nriga due");
    EXPECT_EQ(test::field(t.render(), T11_description), test::column("riga uno  riga due" + std::string(22, ' '), 1, 40));
    // A cut never splits a UTF-8 character: the field is padded instead.
    t.set(T12_shortDescription, "Caffè e società sà");  // è and à are two bytes each
    EXPECT_EQ(test::field(t.render(), T12_shortDescription), "Caffè e società s ");
    t.set(T12_shortDescription, "Caffè e società srl");  // the cut falls between characters
    EXPECT_EQ(test::field(t.render(), T12_shortDescription), "Caffè e società sr");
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
