-- The extraction-history database as the installer creates it. The programs
-- only open it; tests and the host checks create it from this file.
CREATE TABLE ArchiveInfo (
    ArchiveIndex INTEGER PRIMARY KEY AUTOINCREMENT,
    ArchiveDirectory TEXT,
    ArchiveName TEXT,
    ArchiveSize INTEGER,
    CreatedDate TEXT,
    ModifiedDate TEXT,
    ArchiveCRC INTEGER
);
CREATE TABLE ArchiveNameInfo (ArchiveIndex INTEGER, NFCName TEXT, NFDName TEXT);
CREATE TABLE ExtractionInfo (
    ArchiveIndex INTEGER,
    ExtractedDestination TEXT,
    ExtractedSize INTEGER,
    ElapsedTime INTEGER,
    ExtractedCount INTEGER
);
CREATE TABLE ExtractFilesInfo (ArchiveIndex INTEGER, ExtractedFilePath TEXT, ExtractedResult INTEGER);
