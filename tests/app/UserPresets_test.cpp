// The user's preset folder: a proposed name not yet taken, one extension, files listed by name.

#include <gtest/gtest.h>

#include "app/UserPresets.h"

TEST (UserPresets, ProposesAFreeNameAddsTheExtensionAndListsOnlyStateFiles)
{
    const juce::TemporaryFile scratch;
    const auto& folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_EQ (orvex::userPresets::proposedFile (folder).getFileName(), "Orvex state 1.orvexstate");
    ASSERT_TRUE (folder.getChildFile ("Orvex state 1.orvexstate").replaceWithText ("x"));
    // The file's content is only "x", so its name alone makes number 1 taken.
    EXPECT_EQ (orvex::userPresets::proposedFile (folder).getFileName(), "Orvex state 2.orvexstate");

    // An extension already there is not doubled, and a different one is kept as part of the name.
    for (const auto& [chosen, saved] : { std::pair { "Dub", "Dub.orvexstate" },
                                         { "Dub.orvexstate", "Dub.orvexstate" },
                                         { "Dub.state", "Dub.state.orvexstate" } })
        EXPECT_EQ (orvex::userPresets::withExtension (folder.getChildFile (chosen)).getFileName(), saved) << chosen;

    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));
    // These two names tell the orders apart: by character code "b 10" would come last, after
    // "Orvex", and by plain text without case it would come before "B 9". The expected order
    // ignores case and compares 9 and 10 as numbers.
    ASSERT_TRUE (folder.getChildFile ("b 10.orvexstate").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("B 9.orvexstate").replaceWithText ("x"));
    juce::StringArray listed;
    for (const auto& file : orvex::userPresets::list (folder))
        listed.add (file.getFileName());
    EXPECT_EQ (listed, juce::StringArray ({ "B 9.orvexstate", "b 10.orvexstate", "Orvex state 1.orvexstate" }));
    // Needed because TemporaryFile's own clean-up does not remove a folder that still has files in
    // it.
    folder.deleteRecursively();
}
