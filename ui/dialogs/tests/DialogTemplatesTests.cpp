// The prompt dialogs' templates and texts exist in English and Korean: the
// same controls in both languages, and every text the dialogs and their
// callers show in both string tables.

#include "platform/ResourceText.h"
#include "platform/tests/DialogTemplates.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Checks the resources linked into the test program itself, without opening a dialog. Templates
// are read once per language and their control ids compared; texts are loaded through
// Base::LoadResourceText after SetResourceLanguage has chosen the table. That choice is shared
// state and outlasts the loop that makes it, so the tests that change it set it to 0 at the end.
// The lists of ids are kept by hand: a new dialog or text is covered only once it is added here.
const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const LANGID kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

TEST(DialogTemplates, EveryTemplateHasTheSameControlsInEnglishAndKorean)
{
    for (const UINT id : {IDD_CREATE_PASSWORD, IDD_SET_PASSWORD, IDD_QUERY_PASSWORD, IDD_REPLACE, IDD_CANCEL_MSGBOX,
                          IDD_FOUR_WAY_MSGBOX, IDD_CONFIRM, IDD_EXECUTE_NOTIFY, IDD_FIND_ARCHIVE, IDD_VERSION_UPDATE,
                          IDD_USER_SELECTION_PROGRAM, IDD_SUSPICION_WARNING, IDD_FORMAT_WARNING, IDD_COMMENT,
                          IDD_PROPERTY_ARCHIVE, IDD_PROPERTY_ENTRY, IDD_ABOUT, IDD_ABOUT_IMAGE, IDD_ABOUT_LICENCE,
                          IDD_FILE_ASSOC_HELP, IDD_FILE_ASSOCIATION, IDD_FILE_ASSOCIATION_EX, IDD_ANTIVIRUS}) {
        // Puts the template's number into every failure message of this round.
        SCOPED_TRACE(id);
        const std::vector<DWORD> english = MektoTest::ControlIds(id, kEnglish);
        // Two missing templates could both give an empty list and so compare equal. The assertion
        // rules that out, and it ends the whole test, so the ids after a failing one are not
        // looked at.
        ASSERT_FALSE(english.empty());
        // Compares the lists element by element, so a control that is missing, extra or in another
        // place in one language's list fails.
        EXPECT_EQ(english, MektoTest::ControlIds(id, kKorean));
    }
    // The pictures are looked up by number only and not decoded: this shows that they are linked
    // in, not what they look like.
    for (const UINT picture : {IDB_BROWSE_BUTTON, IDB_SAFE_FOLDER, IDB_ASSOC_BUTTON_DISABLED, IDB_ASSOC_BUTTON_NORMAL,
             IDB_ASSOC_BUTTON_PRESSED, IDB_ASSOC_BUTTON_HOT})
        EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture), RT_BITMAP));
}

TEST(DialogTemplates, EveryTextIsInBothStringTables)
{
    const UINT ids[] = {IDS_APP_TITLE, IDS_CRYPT_NONE, IDS_CRYPT_ZIP, IDS_CRYPT_AES128, IDS_CRYPT_AES256,
        IDS_CRYPT_LEA128, IDS_CRYPT_LEA256, IDS_FILTER_ALL_FILES, IDS_PASSWORD_HELP_PAGE, IDS_NOTE_AES, IDS_NOTE_LEA,
        IDS_PASSWORD_TOO_LONG, IDS_PASSWORD_EMPTY, IDS_PASSWORD_MISMATCH, IDS_PASSWORD_NOT_ENGLISH,
        IDS_PASSWORD_INCORRECT, IDS_PASSWORD_QUERY_EMPTY, IDS_FILE_TO_BE_COMPRESSED, IDS_OVERWRITE_ALWAYS,
        IDS_OVERWRITE_WHEN_NEWER, IDS_OVERWRITE_WHEN_OLDER, IDS_RENAME_TO, IDS_ASK_CHANGE, IDS_ASK_LONG_ARCHIVE_NAME,
        IDS_ASK_OVERWRITE_FILE, IDS_ASK_MERGE_FOLDERS, IDS_CONFIRM_DELETE_TEMP_FILES, IDS_MAIL_CLIENT_OPENED,
        IDS_VERSION_DETAILS_PAGE, IDS_VERSION_UPDATE_PAGE, IDS_NO_TEMP_PROGRAM, IDS_SUSPICION_DOUBLE_EXTENSION,
        IDS_SUSPICION_ABNORMAL_PATTERN, IDS_SUSPICION_CONTAINS, IDS_COMMENT_ARCHIVE, IDS_COMMENT_FILE,
        IDS_COMMENT_BYTES, IDS_COMMENT_TOO_LONG, IDS_FILTER_TEXT_FILE, IDS_FAILED_TO_OPEN_FILE, IDS_CRYPT_VARIOUS,
        IDS_PROPERTY_PATH_LENGTH, IDS_SIZE_UNKNOWN, IDS_SOLID_COMPRESSION, IDS_SPAN_ARCHIVE, IDS_OTHERS_NONE,
        IDS_TAB_PROGRAM_INFORMATION, IDS_TAB_COPYRIGHTS, IDS_HOME_PAGE, IDS_CLOSE, IDS_ANTIVIRUS_ABOUT,
        IDS_ANTIVIRUS_CONNECT, IDS_ANTIVIRUS_INSTALL_PAGE, IDS_ANTIVIRUS_LICENSE_PAGE, IDS_FILE_NOT_FOUND};
    // Failures are collected rather than stopping the loop, so one run names each missing text
    // with its number and language. Korean comes last and stays selected for the checks that
    // follow.
    for (const LANGID language : {kEnglish, kKorean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : ids)
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    // The pages are placeholders: nothing reaches a real site.
    for (const UINT id : {IDS_PASSWORD_HELP_PAGE, IDS_VERSION_DETAILS_PAGE, IDS_VERSION_UPDATE_PAGE, IDS_HOME_PAGE,
             IDS_ANTIVIRUS_INSTALL_PAGE, IDS_ANTIVIRUS_LICENSE_PAGE})
        EXPECT_NE(std::wstring::npos, Base::LoadResourceText(id).find(L".invalid/")) << id;
    // The property pages read a number of characters from their text.
    EXPECT_EQ(L"46", Base::LoadResourceText(IDS_PROPERTY_PATH_LENGTH));
    Base::SetResourceLanguage(kKorean);
    // An English text standing in for a missing Korean one would not be empty and would pass the
    // loop above. Comparing with the English wording shows that the Korean table is really used.
    EXPECT_NE(Base::LoadResourceText(IDS_PASSWORD_EMPTY), L"You must enter a password.");
    // Korean must not carry over into tests that run later in the same process.
    Base::SetResourceLanguage(0);
}

TEST(DialogTemplates, WaitProgressAndResultDialogsInBothLanguages)
{
    // The mount window is left out of this list because its template has no controls, and the
    // check for an empty list would fail on it. It is only looked up, further down.
    for (const UINT id : {IDD_MODAL_WAIT, IDD_SIMPLE_PROGRESS, IDD_AUTO_RUN, IDD_OUTPUT}) {
        SCOPED_TRACE(id);
        const std::vector<DWORD> english = MektoTest::ControlIds(id, kEnglish);
        ASSERT_FALSE(english.empty());
        EXPECT_EQ(english, MektoTest::ControlIds(id, kKorean));
    }
    // The mount window carries no control at all.
    for (const LANGID language : {kEnglish, kKorean})
        EXPECT_NE(nullptr, ::FindResourceExW(::GetModuleHandleW(nullptr), RT_DIALOG,
                                             MAKEINTRESOURCEW(IDD_MOUNT_PROGRESS), language));
    // The same check as for the prompt dialogs' texts, for those of the wait and progress windows.
    for (const LANGID language : {kEnglish, kKorean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : {IDS_ABORTING_TASK, IDS_ERASING_SOURCES, IDS_ERASING_SOURCES_CAPTION,
                 IDS_OPENING_DEFAULT_PROGRAMS, IDS_PROGRESS_PLEASE_WAIT, IDS_PROGRESS_OPEN_CAPTION,
                 IDS_PROGRESS_OPEN_TEXT, IDS_PROGRESS_SFX_CAPTION, IDS_PROGRESS_SFX_TEXT, IDS_PROGRESS_RESTORE_CAPTION,
                 IDS_PROGRESS_RESTORE_TEXT, IDS_MOUNT_TOO_MANY_DRIVES, IDS_MOUNT_AFTER_RESTART})
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    Base::SetResourceLanguage(0);
    // The program's icon and the result marks, at the sizes the dialogs ask for.
    for (const UINT icon : {IDI_PROGRAM, IDI_RESULT_SUCCESS, IDI_RESULT_FAILURE}) {
        for (const int size : {16, 32}) {
            // Loaded without LR_SHARED, so each icon belongs to the test and is destroyed below.
            // The size is passed explicitly; with zeros Windows would use the icon's actual size.
            const HANDLE loaded = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), IMAGE_ICON, size,
                                               size, 0);
            EXPECT_NE(nullptr, loaded) << icon << " at " << size;
            // A failed load has already been reported, and there is then no icon to destroy.
            if (loaded)
                ::DestroyIcon(static_cast<HICON>(loaded));
        }
    }
}

} // namespace
