#pragma once
// The six extract commands.

#include "vorlick/CommandBase.h"
#include "vorlick/Request.h"

// What one extract command hands over on each path.
struct ExtractRequest {
    const wchar_t* command;          // Mekto's command word
    Vorlick::TagList classicTags;    // written on the Mekto path
    Vorlick::TagList fastTags;       // written on the Kestrix path
    Vorlick::OptionMap fastOptions;  // Kestrix options besides the destination
    bool withDestination;            // "destination" = the common base folder
    bool elevated;                   // started with administrator rights
};

// The shared Mekto and Kestrix paths of the extract commands.
class CExtractCommandBase : public IExtractCommand {
public:
    HRESULT FastExtract(IShellItemArray* items) override;
    HRESULT ClassicExtract(IShellItemArray* items) override;

protected:
    virtual const ExtractRequest& Request() const = 0;
    // The Mekto path's BaseDirectory before its backslash is added.
    virtual HRESULT ClassicBaseDirectory(IShellItemArray* items, std::wstring& baseDirectory);
};

class CCurrentExtract : public CExtractCommandBase {
public:
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    const ExtractRequest& Request() const override;
};

class CMektoExtract : public CExtractCommandBase {
public:
    std::wstring Title(IShellItemArray* items) override;
    const wchar_t* Icon(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    const ExtractRequest& Request() const override;
};

class CProtectExtract : public CExtractCommandBase {
public:
    std::wstring Title(IShellItemArray* items) override;
    const wchar_t* Icon(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    const ExtractRequest& Request() const override;
};

class CSmartExtract : public IExtractCommand {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    HRESULT FastExtract(IShellItemArray* items) override;
    HRESULT ClassicExtract(IShellItemArray* items) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};

class CNameExtract : public CExtractCommandBase {
public:
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    const ExtractRequest& Request() const override;
    HRESULT ClassicBaseDirectory(IShellItemArray* items, std::wstring& baseDirectory) override;
};

class CEachExtract : public CExtractCommandBase {
public:
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    const ExtractRequest& Request() const override;
};
