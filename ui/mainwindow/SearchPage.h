#pragma once
// The search page of the left section: searches the open archive's entries
// by keyword, modified-date range and size range and shows the hits in the
// main list's search view (view 2). A keyword of several words narrows the
// result word by word; "Search within Result" searches the previous hits.
// With no archive open and the start date set to 4 March 2002, Search opens
// a web page for each word instead.

#include "compat/afx/Afx.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"

#include <cstdint>
#include <list>
#include <string>

class SearchPage : public BaseDialog {
public:
    static constexpr UINT kRefreshMessage = WM_APP + 11;   // 32779
    static constexpr UINT kFocusMessage = WM_APP + 45;     // 32813
    static constexpr UINT kPageShownMessage = WM_APP + 4096; // 0x9000
    // Flags of a search pass.
    static constexpr std::uint32_t kWord = 1;
    static constexpr std::uint32_t kDate = 2;
    static constexpr std::uint32_t kSize = 4;
    static constexpr std::uint32_t kIgnoreCase = 8;
    static constexpr std::uint32_t kWithinResult = 0x10;

    struct Options {
        std::uint32_t flags = 0;
        std::wstring word;
        SearchDateRange dates;
        SearchSizeRange sizes;
    };

    SearchPage();
    BOOL Create(CWnd* parent);

    void OnSearch();
    void SearchFor(const Options& options);
    // The result label reads "Insert Keyword" again.
    void ResetKeyword();
    void ShowConfiguration(bool show);
    void KeepDateOrder(UINT closedPicker);
    static std::uint64_t GetUnitFactor(int index);
    // The address for one word: the encyclopedia's article, or with the
    // search engine the template (stored or built in) with the word at its
    // first "%s". The word is percent-encoded as UTF-8.
    static std::wstring WebAddress(const std::wstring& word, bool searchEngine);

    bool IsConfigurationShown() const { return configShown_; }
    const std::wstring& GetResultText() const { return resultText_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    void OnDialogDestroy() override;
    void OnLayoutChanged() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool ArchiveOpen() const;
    bool StartPickerShowsHiddenDate() const;
    void EnableSearchButton(bool hiddenDateCounts);
    void OnSizeBoundLeft(UINT edit);

    TitleGroup title_;
    BevelLine keywordFrame_;
    BevelLine separator_;
    MektoImageButton searchButton_;
    CComboBox fromUnit_;
    CComboBox toUnit_;
    std::wstring keyword_;
    std::wstring resultText_;
    BOOL useStart_ = FALSE;
    BOOL useFrom_ = FALSE;
    BOOL useEnd_ = FALSE;
    BOOL useTo_ = FALSE;
    BOOL ignoreCase_ = FALSE;
    BOOL withinResult_ = FALSE;
    bool configShown_ = true;
    bool archiveWasOpen_ = false;
    HWND keywordEdit_ = nullptr;
    // The ranges of the filters on view 2, kept as long as the filters.
    std::list<Options> filterRanges_;
};
