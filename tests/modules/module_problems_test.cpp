// The lines about skipped modules read back into the form and the details they were made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/module_problems.h"

namespace {

using namespace qbx::modules;

// Details as awkward as real ones get: a path with the forms' own punctuation in it.
const std::vector<std::string> kDetails = {"/opt/x: (y) in z/hang init.qbx", "in InitPlugin (a): b",
                                           "SIGSEGV) c"};

TEST(ModuleProblems, EveryFormReadsBackToItselfAndItsDetails) {
    for (const char* form : ProblemForms()) {
        const std::string line = FillForm(form, kDetails);
        const std::optional<FormText> read = ReadProblemLine(line);
        ASSERT_TRUE(read.has_value()) << line;
        // What was read makes the same line again (a form of the same words may stand in for
        // the one it was made from: "threw a C++ exception %2" with "in InitPlugin"), and the
        // module's path is read whole.
        EXPECT_EQ(FillForm(read->form, read->arguments), line);
        EXPECT_EQ(read->arguments.front(), kDetails.front()) << line;
    }
    for (const char* phrase : Phrases()) {
        const std::optional<FormText> read = ReadPhrase(FillForm(phrase, {"glyvel.Data"}));
        ASSERT_TRUE(read.has_value()) << phrase;
        EXPECT_STREQ(read->form, phrase);
    }
}

TEST(ModuleProblems, LinesAsTheProbeAndTheHostMakeThem) {
    struct Case {
        std::string line;
        const char* form;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"/p/hanginit.qbx: did not answer in 5 s (in InitPlugin)", forms::kNoAnswer,
         {"/p/hanginit.qbx", "5", "in InitPlugin"}},
        // The longer of two forms that fit wins: "in DllRegisterServer" is the entry point.
        {"/p/t.qbx: threw a C++ exception in DllRegisterServer (boom)", forms::kEntryPointThrewWhy,
         {"/p/t.qbx", "DllRegisterServer", "boom"}},
        {"/p/t.qbx: threw a C++ exception while creating t.Data", forms::kThrew,
         {"/p/t.qbx", "while creating t.Data"}},
        {"DllRegisterServer in /p/f.qbx failed: 0x80004005", forms::kEntryPointFailed,
         {"/p/f.qbx", "DllRegisterServer", "0x80004005"}},
        {"/p/c.qbx: stopped Quillbox during Plugin at an earlier start (Crashes late); left out",
         forms::kLeftOut, {"/p/c.qbx", "Plugin", "Crashes late"}},
    };
    for (const Case& c : cases) {
        const std::optional<FormText> read = ReadProblemLine(c.line);
        ASSERT_TRUE(read.has_value()) << c.line;
        EXPECT_STREQ(read->form, c.form) << c.line;
        EXPECT_EQ(read->arguments, c.arguments) << c.line;
    }
    // Made otherwise: nothing to read.
    for (const char* line : {"", "something else went wrong", "/p/x.qbx: did not answer"}) {
        EXPECT_FALSE(ReadProblemLine(line).has_value()) << line;
    }
    const std::optional<FormText> step = ReadPhrase("while creating glyvel.Data");
    ASSERT_TRUE(step.has_value());
    EXPECT_STREQ(step->form, forms::kWhileCreating);
    EXPECT_EQ(step->arguments, std::vector<std::string>{"glyvel.Data"});
}

}  // namespace
