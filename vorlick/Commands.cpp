/*
 * Builds the submenu and the root entry that opens it. CCommands creates one CEnumExplorerCommand
 * on first need and keeps it, so state queries and enumeration work on the same sub-command
 * objects. The enumerator hands them out in the order its constructor appended them. The root
 * takes its visibility from them and has no action of its own.
 */
#include "vorlick/Commands.h"

#include "vorlick/ExtractCommands.h"
#include "vorlick/MakeCommands.h"
#include "vorlick/StringIds.h"

namespace {

template <typename Command>
void Append(std::vector<Wrl::ComPtr<IExplorerCommand>>& commands)
{
    // A sub-command that cannot be allocated is left out of the menu.
    Wrl::ComPtr<Command> command = Wrl::Make<Command>();
    // The vector's pointer takes its own reference before the local one is released. The cast
    // names the interface to store, as a command implements more than one.
    if (command)
        commands.emplace_back(static_cast<IExplorerCommand*>(command.Get()));
}

} // namespace

CEnumExplorerCommand::CEnumExplorerCommand()
{
    commands_.reserve(13);
    // This order is the order of the menu, since Next walks the vector from the front.
    Append<CCurrentExtract>(commands_);
    Append<CMektoExtract>(commands_);
    Append<CProtectExtract>(commands_);
    Append<CSmartExtract>(commands_);
    Append<CNameExtract>(commands_);
    Append<CEachExtract>(commands_);
    Append<CMektoMake>(commands_);
    Append<CAdminMake>(commands_);
    Append<CNameMake>(commands_);
    Append<CEachFolderMake>(commands_);
    Append<CExeMake>(commands_);
    Append<CAttachEmail>(commands_);
    Append<CIsoMount>(commands_);
}

CEnumExplorerCommand::~CEnumExplorerCommand() = default;

// Continues from where the last call stopped. With all 13 commands present, Next(10) hands out 10
// and returns S_OK; a second Next(10) hands out 3 and returns S_FALSE, which marks the end.
STDMETHODIMP CEnumExplorerCommand::Next(ULONG count, IExplorerCommand** commands, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    if (count > 0 && !commands)
        return E_POINTER;
    ULONG handed = 0;
    while (handed < count && position_ < commands_.size()) {
        // CopyTo adds a reference for the caller, so the enumerator keeps its own.
        commands_[position_].CopyTo(&commands[handed]);
        ++handed;
        ++position_;
    }
    if (fetched)
        *fetched = handed;
    return handed == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumExplorerCommand::Skip(ULONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CEnumExplorerCommand::Reset()
{
    position_ = 0;
    return S_OK;
}

STDMETHODIMP CEnumExplorerCommand::Clone(IEnumExplorerCommand** copy)
{
    if (copy)
        *copy = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CEnumExplorerCommand::GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state)
{
    if (!state)
        return E_POINTER;
    for (const auto& command : commands_) {
        EXPCMDSTATE commandState = ECS_HIDDEN;
        // The hidden bit alone is tested, so a disabled command still counts as shown, and a
        // failing one counts as hidden. The first visible command ends the search.
        if (SUCCEEDED(command->GetState(items, okToBeSlow, &commandState)) && !(commandState & ECS_HIDDEN)) {
            *state = ECS_ENABLED;
            return S_OK;
        }
    }
    *state = ECS_HIDDEN;
    return S_OK;
}

// ---------------------------------------------------------------------------

HRESULT CCommands::EnsureEnumerator()
{
    // After a failed allocation the pointer stays null, so the next call tries again.
    if (!enumerator_)
        enumerator_ = Wrl::Make<CEnumExplorerCommand>();
    return enumerator_ ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCommands::GetCanonicalName(GUID* name)
{
    if (!name)
        return E_POINTER;
    *name = CLSID_VorlickCommands;
    return S_OK;
}

// Replaces the base's use of State: the answer comes from the sub-commands.
STDMETHODIMP CCommands::GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state)
{
    const HRESULT result = EnsureEnumerator();
    if (FAILED(result))
        return result;
    Wrl::ComPtr<IExplorerCommandState> commandState;
    if (FAILED(enumerator_->QueryInterface(IID_IExplorerCommandState,
                                           reinterpret_cast<void**>(commandState.ReleaseAndGetAddressOf()))))
        return E_NOINTERFACE;
    return commandState->GetState(items, okToBeSlow, state);
}

STDMETHODIMP CCommands::EnumSubCommands(IEnumExplorerCommand** commands)
{
    if (!commands)
        return E_POINTER;
    *commands = nullptr;
    const HRESULT result = EnsureEnumerator();
    if (FAILED(result))
        return result;
    // Callers get a reference to the one kept enumerator, so its position carries over until
    // Reset.
    return enumerator_->QueryInterface(IID_IEnumExplorerCommand, reinterpret_cast<void**>(commands));
}

STDMETHODIMP CCommands::Invoke(IShellItemArray*, IBindCtx*)
{
    return E_NOTIMPL;
}

std::wstring CCommands::Title(IShellItemArray*)
{
    return ResourceText(IDS_VORLICK_ROOT);
}

EXPCMDFLAGS CCommands::Flags()
{
    // Makes the shell show a submenu and ask EnumSubCommands for its entries.
    return ECF_HASSUBCOMMANDS;
}

EXPCMDSTATE CCommands::State(IShellItemArray*)
{
    return ECS_ENABLED;
}
