/*
 * Ties one root menu entry to a list of command objects that it owns through its enumerator. The
 * shell reaches the list through EnumSubCommands, and the root's own visibility is answered from
 * that list.
 */
#pragma once
// The root command File Explorer creates, and the enumerator of its thirteen
// sub-commands.

#include "vorlick/CommandBase.h"

#include <vector>

class CEnumExplorerCommand : public Wrl::RuntimeClass<IEnumExplorerCommand, IExplorerCommandState> {
public:
    CEnumExplorerCommand();
    ~CEnumExplorerCommand() override;

    // IEnumExplorerCommand
    STDMETHODIMP Next(ULONG count, IExplorerCommand** commands, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumExplorerCommand** copy) override;

    // IExplorerCommandState: shown when any sub-command is shown.
    STDMETHODIMP GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;

private:
    // Filled in the constructor and unchanged afterwards; shorter than thirteen if an allocation
    // failed.
    std::vector<Wrl::ComPtr<IExplorerCommand>> commands_;
    // Index of the next command to hand out; equal to the vector's size at the end.
    ULONG position_ = 0;
};

class CCommands : public ICommandBase {
public:
    STDMETHODIMP GetCanonicalName(GUID* name) override;
    STDMETHODIMP GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override;
    STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override;
    STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx* bindContext) override;

    std::wstring Title(IShellItemArray* items) override;
    EXPCMDFLAGS Flags() override;
    EXPCMDSTATE State(IShellItemArray* items) override;

private:
    HRESULT EnsureEnumerator();

    // Null until EnsureEnumerator succeeds.
    Wrl::ComPtr<CEnumExplorerCommand> enumerator_;
};
