/*
 * Declares shell commands that differ in when they are shown, what they are called and which
 * request they send. State and Title answer for the menu, and Invoke sends the request.
 */
#pragma once
// The compress, e-mail and mount commands.

#include "vorlick/CommandBase.h"

class CMektoMake : public IMakeCommand {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    // Read by Invoke to choose between a plain start and one with administrator rights.
    virtual bool Elevated() const { return false; }
};

// Sends the same request as its base through the inherited Invoke; only the start, the looks and
// the visibility differ.
class CAdminMake : public CMektoMake {
public:
    std::wstring Title(IShellItemArray* items) override;
    const wchar_t* Icon(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;

protected:
    bool Elevated() const override { return true; }
};

class CNameMake : public IMakeCommand {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};

// Needs at least two items, which must be all folders or include no plain folder; archives alone
// hide it.
class CEachFolderMake : public IMakeCommand {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};

class CExeMake : public IMakeCommand {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};

// Has two forms, chosen anew in Title and in Invoke by whether the selection holds archives only.
class CAttachEmail : public ICommandBase {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};

class CIsoMount : public ICommandBase {
public:
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;
    std::wstring Title(IShellItemArray* items) override;
    EXPCMDSTATE State(IShellItemArray* items) override;
};
