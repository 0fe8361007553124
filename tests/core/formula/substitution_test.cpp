#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <iomanip>
#include <random>

#include "core/formula/substitution.h"
#include "core/model/database_folder.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"
#include "support/printers.h"

using namespace zelvan;

namespace {

const ValueSet kValues(
    {{3, 40, 1500.0}, {4, 40, -200.0}, {5, 41, std::nullopt}, {6, 41, 1234.5}, {3, 40, 99.0}});

// The expression as a deviation shows it.
QString substitute(const QString& formula, int reportType = 1, QChar separator = u'.') {
    std::string out;
    SubstituteReferences(formula.toStdString(), out, kValues, reportType);
    return shownExpression(out, separator);
}

}  // namespace

TEST(ValueText, GeneralFormatWith15Digits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1500, "1500"},
        {-200, "-200"},
        {1234.5, "1234.5"},
        {1.5, "1.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.5e20, "-1.5E20"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {1.5e-6, "1.5E-6"},
        {-0.0000015, "-1.5E-6"},
        {1234567.891, "1234567.891"},
        {9.9999999999999999e14, "1E15"},
        {0.1, "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.value, u'.'), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(valueText(1234.5, u','), QStringLiteral("1234,5"));
    EXPECT_EQ(valueText(-1.5e-6, u','), QStringLiteral("-1,5E-6"));
}

// Whole cents are written from the cents: the text must be the very one 15 significant
// digits give, near the edges of that way (the largest amounts, a cent, sums of cents that
// are not a whole number of cents as doubles) and for many amounts at random.
TEST(ValueText, MoneyReadsAsFifteenSignificantDigits) {
    const auto general = [](double v) { return QString::number(v, 'g', 15); };
    std::vector<double> amounts = {0.01,
                                   -0.01,
                                   0.1,
                                   0.5,
                                   -0.5,
                                   0.05,
                                   1.1,
                                   19.99,
                                   100.07,
                                   0.1 + 0.2,
                                   0.1 + 0.7,
                                   1e13 - 0.01,
                                   -(1e13 - 0.01),
                                   9999999999999.99,
                                   1e13,
                                   12345678901.23,
                                   4503599627370.49,
                                   0.29,
                                   1.15,
                                   2.675,
                                   1e-3,
                                   0.015};
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 200000; ++i) {
        const long long cents = (long long)(random() % 2000000000000000ULL) - 1000000000000000LL;
        amounts.push_back(double(cents) / 100.0);
        amounts.push_back(double(random() % 100000000) / 100.0);
    }
    for (double v : amounts) {
        ASSERT_EQ(valueText(v, u'.'), general(v)) << std::setprecision(17) << v;
    }
}

TEST(SubstituteReferences, EdgeCases) {
    EXPECT_EQ(substitute(QStringLiteral("12,3,40,+12,4,40,")), QStringLiteral("(1500)+(-200)"));
    EXPECT_EQ(substitute(QStringLiteral("(12,3,40,-12,4,40,)*#2@")),
              QStringLiteral("((1500)-(-200))*2"));
    EXPECT_EQ(substitute(QStringLiteral("12,5,40,")), QStringLiteral("(0)"));
    EXPECT_EQ(substitute(QStringLiteral("99,3,40,")), QStringLiteral("(1500)"));
    EXPECT_EQ(substitute(QStringLiteral(",3,40,")), QStringLiteral("(1500)"));
    EXPECT_EQ(substitute(QStringLiteral("12,3,40,"), 2), QStringLiteral("(1.5)"));
    EXPECT_EQ(substitute(QStringLiteral("12,6,41,"), 1, u','), QStringLiteral("(1234,5)"));
    EXPECT_EQ(substitute(QStringLiteral("12,6,41,"), 2, u','), QStringLiteral("(1,2345)"));
    EXPECT_EQ(substitute(QStringLiteral("12,5,41,")),
              QStringLiteral("(0)"));  // an empty stored value
    EXPECT_EQ(substitute(QString()), QString());
    EXPECT_EQ(substitute(QStringLiteral("#ABS@(12,4,40,)")), QStringLiteral("ABS((-200))"));
    EXPECT_EQ(substitute(QStringLiteral("#@12,3,40,")), QStringLiteral("(1500)"));
    // A "#" without its "@": the rest is copied as it stands and the substitution ends.
    EXPECT_EQ(substitute(QStringLiteral("12,3,40,*#1.5+12,4,40,")),
              QStringLiteral("(1500)*1.5+12,4,40,"));
    EXPECT_EQ(substitute(QStringLiteral("12,3,+40,")),
              QStringLiteral("(1500)"));  // a signed field is an integer
    // Fields at the edges of an int: read, and naming no stored cell.
    EXPECT_EQ(substitute(QStringLiteral("12,-3,40,")), QStringLiteral("(0)"));
    EXPECT_EQ(substitute(QStringLiteral("12,3,2147483647,")), QStringLiteral("(0)"));
    EXPECT_EQ(substitute(QStringLiteral("12,3,-2147483648,")), QStringLiteral("(0)"));
    EXPECT_EQ(substitute(QStringLiteral("12,3,0000000000040,")), QStringLiteral("(1500)"));
    // A text beyond ASCII is copied as it stands.
    EXPECT_EQ(substitute(QStringLiteral("#ціна@12,3,40,")), QStringLiteral("ціна(1500)"));
}

TEST(SubstituteReferences, FieldsThatAreNotIntegersFail) {
    for (const QString& bad :
         {QStringLiteral("12,x,40,"), QStringLiteral("12,3,4x,"), QStringLiteral("12,3,40"),
          QStringLiteral("12,3"), QStringLiteral("12"), QStringLiteral("12,,40,"),
          QStringLiteral("12, 3,40,"), QStringLiteral("12,3,99999999999,"),
          QStringLiteral("12,3,2147483648,"), QStringLiteral("12,3,-2147483649,"),
          QStringLiteral("12,3,+,"), QStringLiteral("12,3,4-0,"), QStringLiteral("12,٣,40,")}) {
        std::string out;
        EXPECT_THROW(SubstituteReferences(bad.toStdString(), out, kValues, 1),
                     IntegerConversionError)
            << bad.toStdString();
    }
    // The message names the field and the formula as they are written.
    for (const auto& [formula, field] :
         {std::pair{QStringLiteral("12,x,40,"), QStringLiteral("x")},
          std::pair{QStringLiteral("12,3,рядок,"), QStringLiteral("рядок")}}) {
        try {
            substitute(formula);
            ADD_FAILURE() << formula.toStdString();
        } catch (const IntegerConversionError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "Помилка в тексті формули: \"%1\" не є цілим числом (формула \"%2\").")
                          .arg(field, formula));
        }
    }
}

namespace {

// Values of cells of forms 5 and 7 under two classifier combinations and two
// CHECK_KONTROL groups, for two organisations.
class FlagSums : public ::testing::Test {
  protected:
    void SetUp() override {
        createDatabaseFolder(dir.path(), false);
        dm.pointAt(DatabaseLocation(dir.path()));
        dm.probe();
        loadTableText(dm.db(), QStringLiteral("ZNACHENIE"),
                      "KOD_FORM\tKOD_OBJ\tKOD_STAN\tKOD_DANPER\tKOD_K\tKOD_F\tKOD_Z\tKOD_G\tNOMER_"
                      "COL\tNOMER_ROW\tZNACHENIE\tCHECK_KONTROL\n"
                      "5\t1\t1\t41\t10\t20\t30\t40\t2\t10\t100\t1\n"
                      "5\t1\t1\t41\t11\t20\t30\t40\t2\t10\t50\t1\n"
                      "5\t1\t2\t41\t11\t21\t30\t40\t2\t12\t2500\t0\n"
                      "5\t2\t1\t41\t10\t20\t30\t40\t2\t10\t7777\t1\n"
                      "7\t1\t1\t41\t10\t20\t30\t40\t3\t1\t1500.5\t1\n"
                      "7\t1\t1\t41\t10\t20\t30\t40\t3\t2\t2\t0\n"
                      "7\t1\t1\t41\t11\t20\t30\t40\t3\t2\t3\t1\n");
    }
    QString run(const QString& formula, int reportType = 1, QChar separator = u'.') {
        QString out;
        SubstituteFlagSums(formula, out, dm, 41, 1, reportType, separator);
        return out;
    }
    QTemporaryDir dir;
    TDM dm;
};

}  // namespace

TEST_F(FlagSums, SumsOverCombinationsAndStates) {
    EXPECT_EQ(run(QStringLiteral("5,2,10,+5,2,11,")), QStringLiteral("(150)+(0)"));
    EXPECT_EQ(run(QStringLiteral("5,2,10,+")), QStringLiteral("(150)+"));
    EXPECT_EQ(run(QStringLiteral("5,2,10,")), QStringLiteral("(150)"));
    EXPECT_EQ(run(QStringLiteral("5,2,12,"), 2), QStringLiteral("(2.5)"));
    EXPECT_EQ(run(QStringLiteral("5,2,12,"), 2, u','), QStringLiteral("(2,5)"));
    EXPECT_EQ(run(QStringLiteral("5,2,10,+5,2,12,-7,3,1,"), 1),
              QStringLiteral("(150)+(2500)-(1500.5)"));
    // Parentheses are not recognised: the character after a reference joins, whatever it is.
    EXPECT_EQ(run(QStringLiteral("5,2,10,)")), QStringLiteral("(150))"));
}

TEST_F(FlagSums, DifferentCheckKontrolGroupsGiveTheFirstGroupOnly) {
    const QString text = run(QStringLiteral("7,3,2,"));
    EXPECT_TRUE(text == QStringLiteral("(2)") || text == QStringLiteral("(3)"))
        << text.toStdString();
}

TEST_F(FlagSums, BadFieldsFail) {
    for (const QString& bad : {QStringLiteral("x,2,10,"), QStringLiteral("5,2,y,"),
                               QStringLiteral("5,2,10"), QString(), QStringLiteral("5,2,10,+5")}) {
        QString out;
        EXPECT_THROW(SubstituteFlagSums(bad, out, dm, 41, 1, 1, u'.'), IntegerConversionError)
            << bad.toStdString();
    }
}

// A set answers alike whether its cells fill a rectangle or lie far apart: a missing cell
// is none, an empty value is 0, and of a cell stored twice the first row counts.
TEST(ValueSet, DenseAndScatteredCellsAnswerAlike) {
    for (const int far : {0, 1000000}) {
        SCOPED_TRACE(far);
        const ValueSet set(
            {{3, 40, 1.5}, {4, 41, std::nullopt}, {3, 40, 99.0}, {5 + far, 7 + far, -2.0}});
        EXPECT_EQ(set.find(3, 40), 1.5);
        EXPECT_EQ(set.find(4, 41), 0.0);
        EXPECT_EQ(set.find(5 + far, 7 + far), -2.0);
        for (const auto& [col, row] :
             {std::pair{3, 41}, {2, 40}, {-1, -1}, {5 + far, 8 + far}, {INT_MAX, INT_MIN}})
            EXPECT_EQ(set.find(col, row), std::nullopt) << col << "," << row;
    }
    const ValueSet extremes({{INT_MIN, INT_MIN, 1.0}, {INT_MAX, INT_MAX, 2.0}});
    EXPECT_EQ(extremes.find(INT_MIN, INT_MIN), 1.0);
    EXPECT_EQ(extremes.find(INT_MAX, INT_MAX), 2.0);
    EXPECT_EQ(ValueSet().find(0, 0), std::nullopt);
    EXPECT_EQ(ValueSet(std::vector<StoredCell>{}).find(0, 0), std::nullopt);
}

// Within one run the sum of a cell is read once: a formula naming it again gets what the
// first read gave, and every other cell is read as usual.
TEST_F(FlagSums, ARunReadsEachCellOnce) {
    CellSums sums;
    QString first;
    SubstituteFlagSums(QStringLiteral("5,2,10,+7,3,1,"), first, dm, 41, 1, 1, u'.', &sums);
    EXPECT_EQ(first, QStringLiteral("(150)+(1500.5)"));
    EXPECT_EQ(sums.size(), 2u);
    dm.db().exec(QStringLiteral("update ZNACHENIE set ZNACHENIE = 1 where KOD_FORM = 5"));
    QString again;
    SubstituteFlagSums(QStringLiteral("7,3,1,-5,2,10,*5,2,12,"), again, dm, 41, 1, 1, u'.', &sums);
    EXPECT_EQ(again, QStringLiteral("(1500.5)-(150)*(1)"));
    EXPECT_EQ(sums.size(), 3u);
    EXPECT_EQ(run(QStringLiteral("5,2,10,")),
              QStringLiteral("(2)"));  // without the run's sums: read anew
}
