#pragma once
// MAPI's message and attachment records in the ANSI form and the wide one:
// the same layout with texts of the form's characters.

#include <windows.h>

template <typename Char>
struct MailFile {
    ULONG reserved;
    ULONG flags;
    ULONG position;
    Char* pathName;
    Char* fileName;
    void* fileType;
};

template <typename Char>
struct MailMessage {
    ULONG reserved;
    Char* subject;
    Char* noteText;
    Char* messageType;
    Char* dateReceived;
    Char* conversationId;
    ULONG flags;
    void* originator;
    ULONG recipientCount;
    void* recipients;
    ULONG fileCount;
    MailFile<Char>* files;
};
