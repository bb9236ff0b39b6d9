// One stored or entered text, one number: what the analysis reads from a
// figure another program stored (readStoredFigure) and what the data panel
// reads from the same text pasted, or from the stored text once the user
// touches the box (readEnteredNumber, with the box's reading of a lone
// separator). Free of any window: no application object.

#include "platform/value/enterednumber.h"
#include "platform/value/value.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FigureRoads : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// "1,234" in the share price: the panel reads 1.234 (its comma is the
// decimal point), while the analysis, under a locale whose group separator
// is the comma, reads the same stored text as 1234 without a word: the
// market capitalization is a thousand times what the panel shows. In a
// whole-number figure under a decimal-comma locale it goes the other way:
// the panel reads a thousand and more, the analysis 1.234.
TEST_F(FigureRoads, AStoredTextIsTheNumberThePanelReadsFromIt) {
    struct Case {
        const char* locale;
        QString text;
        LoneSeparator box; // Decimal: share price, exchange rate
    };
    const Case cases[] = {
        {"C", "1,234", LoneSeparator::Decimal},
        {"en_US", "1,234", LoneSeparator::Decimal},
        {"en_US", "2,500", LoneSeparator::Decimal},
        {"de_DE", "1,234", LoneSeparator::Thousands},
        {"fr_FR", "1,234", LoneSeparator::Thousands},
        {"it_IT", "250,000", LoneSeparator::Thousands},
        // Held: no lone separator before three digits.
        {"de_DE", "1,5", LoneSeparator::Decimal},
        {"en_US", "1,234.5", LoneSeparator::Decimal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text.toStdString() + "\"");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const std::optional<double> analysis = readStoredFigure(c.text, c.box);
        const std::optional<EnteredNumber> panel = readEnteredNumber(c.text, c.box);
        ASSERT_TRUE(analysis && panel);
        EXPECT_EQ(*analysis, panel->plain().toDouble())
            << "the analysis reads " << *analysis << ", the panel " << panel->plain().toStdString();
    }
}

// French programs group thousands with a no-break space (U+00A0), as the
// panel reads when the text is pasted; under fr_FR the analysis takes the
// narrow no-break space and the plain space but calls this one unreadable
// and leaves the figure and all that depends on it empty.
TEST_F(FigureRoads, AFrenchFigureWithANoBreakSpaceIsRead) {
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    for (const QString& text : {QString::fromUtf8("1\u00a0234,5"), QString::fromUtf8("12\u00a0500"),
                                QString::fromUtf8("1\u202f234,5"), QStringLiteral("1 234,5")}) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<EnteredNumber> pasted = readEnteredNumber(text, LoneSeparator::Decimal);
        ASSERT_TRUE(pasted);
        const std::optional<double> stored = readStoredFigure(text);
        ASSERT_TRUE(stored) << "the analysis cannot read what the panel reads as "
                            << pasted->plain().toStdString();
        EXPECT_EQ(*stored, pasted->plain().toDouble());
    }
}

// A Swiss figure grouped with apostrophes is one number to both, under
// every locale.
TEST_F(FigureRoads, ASwissFigureIsRead) {
    for (const char* name : {"de_CH", "C", "fr_FR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(readStoredFigure(QStringLiteral("1'234.5")), 1234.5);
        EXPECT_EQ(readStoredFigure(QString::fromUtf8("12\u2019500"), LoneSeparator::Thousands),
                  12500);
    }
}

} // namespace
