{ An independent reader and writer of dBase tables (Free Pascal's TDbf), used by the tests to check
  that Quadrigo's tables open in other dBase software and that tables written by it open in Quadrigo.

  dbfcheck dump FILE              fields and live rows of a table, one line each
  dbfcheck create-all DIR         the eleven tables of the program, empty, as TDbf defines them
  dbfcheck start-up DIR           the three local tables created with the twelve procedure rows
  dbfcheck altered-procedures DIR the three local tables, procedure.dbf as a user may have left it: codes
                                  2 and 11 deleted, code 0 renamed, a row of another program as code 12
  dbfcheck append-procedure FILE DESCRIZIONE   appends a procedure row and prints the code it got
  dbfcheck write-samples DIR      clientistudio.dbf and attiva.dbf with rows, plus samples of other kinds
  dbfcheck append-client FILE NAME   appends a client and prints the ID it got
  dbfcheck add-client FILE NAME PIVA PROCEDURA PATH_LEGGO PATH_SCRIVO MULTINUM
                                  appends a client with these values and prints the ID it got
  dbfcheck try-open FILE          prints LOCKED when the table cannot be opened exclusively, else OPENED }
program dbfcheck;

{$mode objfpc}{$H+}

uses
  SysUtils, db, dbf, dbf_fields;

type
  TColumnKind = (ckText, ckInteger, ckLargeInt, ckFloat, ckLogical, ckCounter, ckDate, ckNumeric);

function OpenTable(const FileName: string; Level: Integer): TDbf;
begin
  Result := TDbf.Create(nil);
  Result.FilePathFull := ExtractFilePath(ExpandFileName(FileName));
  Result.TableName := ExtractFileName(FileName);
  if Level > 0 then
    Result.TableLevel := Level;
  Result.Exclusive := True;
end;

procedure AddColumn(Table: TDbf; const Name: string; Kind: TColumnKind; Size: Integer);
begin
  case Kind of
    ckText: Table.FieldDefs.Add(Name, ftString, Size, False);
    ckInteger: Table.FieldDefs.Add(Name, ftInteger, 0, False);
    ckLargeInt: Table.FieldDefs.Add(Name, ftLargeint, 0, False);
    ckFloat: Table.FieldDefs.Add(Name, ftFloat, 0, False);
    ckLogical: Table.FieldDefs.Add(Name, ftBoolean, 0, False);
    ckCounter: Table.FieldDefs.Add(Name, ftAutoInc, 0, False);
    ckDate: Table.FieldDefs.Add(Name, ftDate, 0, False);
    ckNumeric: Table.FieldDefs.Add(Name, ftBCD, Size, False);
  end;
end;

function ValueText(Field: TField): string;
begin
  if Field.IsNull then
    Exit('<NULL>');
  case Field.DataType of
    ftBoolean: if Field.AsBoolean then Result := 'T' else Result := 'F';
    ftDate, ftDateTime: Result := FormatDateTime('yyyymmdd', Field.AsDateTime);
    ftFloat, ftBCD: Result := FloatToStr(Field.AsFloat);
  else
    Result := Field.AsString;
  end;
end;

procedure Dump(const FileName: string);
var
  Table: TDbf;
  I: Integer;
  Def: TDbfFieldDef;
  Line: string;
begin
  Table := OpenTable(FileName, 0);
  Table.Open;
  WriteLn('LEVEL ', Table.TableLevel);
  for I := 0 to Table.DbfFieldDefs.Count - 1 do
  begin
    Def := Table.DbfFieldDefs.Items[I];
    WriteLn('FIELD ', Def.FieldName, ' ', Def.NativeFieldType, ' ', Def.Size, ' ', Def.Precision);
  end;
  while not Table.EOF do
  begin
    Line := 'ROW ';
    for I := 0 to Table.FieldCount - 1 do
    begin
      if I > 0 then
        Line := Line + '|';
      Line := Line + ValueText(Table.Fields[I]);
    end;
    WriteLn(Line);
    Table.Next;
  end;
  Table.Close;
  Table.Free;
end;

procedure AddMovconColumns(Table: TDbf; Purchases: Boolean);
var
  N: Integer;
begin
  AddColumn(Table, 'NUODOC', ckLargeInt, 0);
  AddColumn(Table, 'DATADOC', ckText, 10);
  AddColumn(Table, 'CODCLI', ckText, 10);
  AddColumn(Table, 'TIPODOC', ckText, 1);
  AddColumn(Table, 'RAGSOC', ckText, 50);
  AddColumn(Table, 'PIVA', ckText, 11);
  AddColumn(Table, 'CAP', ckText, 5);
  AddColumn(Table, 'INDIRIZZO', ckText, 50);
  AddColumn(Table, 'CITTA', ckText, 50);
  AddColumn(Table, 'NAZIONE', ckText, 3);
  for N := 1 to 4 do
  begin
    AddColumn(Table, 'CODIVA' + IntToStr(N), ckText, 5);
    AddColumn(Table, 'DESIVA' + IntToStr(N), ckText, 50);
    AddColumn(Table, 'IMPON' + IntToStr(N), ckFloat, 0);
    AddColumn(Table, 'IMPOS' + IntToStr(N), ckFloat, 0);
    AddColumn(Table, 'ALIQUO' + IntToStr(N), ckText, 10);
  end;
  if Purchases then
    AddColumn(Table, 'DATADOC1', ckText, 10);
end;

procedure DefineTable(Table: TDbf; const Name: string);
var
  N: Integer;
begin
  Table.FieldDefs.Clear;
  if Name = 'attiva.dbf' then
  begin
    AddColumn(Table, 'RAGSOC', ckText, 30); AddColumn(Table, 'INDIRIZZO', ckText, 40);
    AddColumn(Table, 'Cap', ckText, 5); AddColumn(Table, 'CITTA', ckText, 40);
    AddColumn(Table, 'PROV', ckText, 2); AddColumn(Table, 'PIVA', ckText, 11);
    AddColumn(Table, 'codice_fiscale', ckText, 16);
  end
  else if Name = 'clientistudio.dbf' then
  begin
    AddColumn(Table, 'ID', ckCounter, 0);
    AddColumn(Table, 'RAGSOC', ckText, 30); AddColumn(Table, 'INDIRIZZO', ckText, 40);
    AddColumn(Table, 'Cap', ckText, 5); AddColumn(Table, 'CITTA', ckText, 40);
    AddColumn(Table, 'PROV', ckText, 2); AddColumn(Table, 'PIVA', ckText, 11);
    AddColumn(Table, 'codice_fiscale', ckText, 16);
    AddColumn(Table, 'PROCEDURA', ckInteger, 0);
    AddColumn(Table, 'path_leggo', ckText, 254); AddColumn(Table, 'path_scrivo', ckText, 254);
    AddColumn(Table, 'multinum', ckLogical, 1);
  end
  else if Name = 'procedure.dbf' then
  begin
    AddColumn(Table, 'codice', ckCounter, 0); AddColumn(Table, 'descrizione', ckText, 40);
  end
  else if Name = 'pnt.dbf' then
  begin
    AddColumn(Table, 'PROGRESSIV', ckInteger, 0); AddColumn(Table, 'CAUSALE', ckText, 5);
    AddColumn(Table, 'REGISTRO', ckText, 5); AddColumn(Table, 'PROTOCOLLO', ckInteger, 0);
    AddColumn(Table, 'DESCAU', ckText, 50); AddColumn(Table, 'TOTDOC', ckText, 20);
    AddColumn(Table, 'DATA', ckText, 10); AddColumn(Table, 'CLIENTE', ckText, 20);
    AddColumn(Table, 'NTOTDOC', ckFloat, 0); AddColumn(Table, 'TOTIMPON', ckFloat, 0);
    AddColumn(Table, 'TOTIMPOS', ckFloat, 0);
  end
  else if Name = 'pconti.dbf' then
  begin
    AddColumn(Table, 'TIPO', ckText, 1); AddColumn(Table, 'DESCRIZION', ckText, 200);
    AddColumn(Table, 'PIVA', ckText, 16); AddColumn(Table, 'CODICE', ckText, 20);
  end
  else if Name = 'pnr.dbf' then
  begin
    AddColumn(Table, 'PROGRESSIV', ckInteger, 0); AddColumn(Table, 'DATA_FATTU', ckText, 10);
    AddColumn(Table, 'IMPORTO', ckText, 13); AddColumn(Table, 'SEGNO', ckText, 1);
    AddColumn(Table, 'DESAGG', ckText, 50); AddColumn(Table, 'CONTO', ckText, 20);
  end
  else if Name = 'pnr_1.dbf' then
  begin
    AddColumn(Table, 'PROGRESSIV', ckInteger, 0); AddColumn(Table, 'DATA_FATTU', ckText, 10);
    AddColumn(Table, 'CONTO', ckText, 20); AddColumn(Table, 'IMPORTO', ckText, 13);
    AddColumn(Table, 'SEGNO', ckText, 1); AddColumn(Table, 'DESAGG', ckText, 50);
    AddColumn(Table, 'CHIAVE', ckText, 30);
  end
  else if Name = 'pni.dbf' then
  begin
    AddColumn(Table, 'PROGRESSIV', ckInteger, 0); AddColumn(Table, 'DATA_FATTU', ckText, 10);
    AddColumn(Table, 'CONTO', ckText, 8); AddColumn(Table, 'IMPORTO', ckText, 13);
    AddColumn(Table, 'IMPON1', ckText, 13); AddColumn(Table, 'IMPOS1', ckText, 13);
    AddColumn(Table, 'CODIVA1', ckText, 5);
    AddColumn(Table, 'IMPON2', ckText, 13); AddColumn(Table, 'IMPOS2', ckText, 13);
    AddColumn(Table, 'CODIVA2', ckText, 13);
    AddColumn(Table, 'IMPON3', ckText, 13); AddColumn(Table, 'IMPOS3', ckText, 13);
    AddColumn(Table, 'CODIVA3', ckText, 5);
    AddColumn(Table, 'IMPON4', ckText, 13); AddColumn(Table, 'IMPOS4', ckText, 13);
    AddColumn(Table, 'CODIVA4', ckText, 5);
    for N := 1 to 4 do
    begin
      AddColumn(Table, 'IMPON' + IntToStr(N) + 'N', ckFloat, 0);
      AddColumn(Table, 'IMPOS' + IntToStr(N) + 'N', ckFloat, 0);
    end;
  end
  else if Name = 'pnr_2.dbf' then
  begin
    AddColumn(Table, 'PROGRESS', ckLargeInt, 0); AddColumn(Table, 'DATA', ckText, 10);
    AddColumn(Table, 'NUMERO', ckLargeInt, 0); AddColumn(Table, 'RAGSOC', ckText, 100);
    AddColumn(Table, 'CF', ckText, 16); AddColumn(Table, 'IMPON', ckFloat, 0);
    AddColumn(Table, 'IVA', ckFloat, 0); AddColumn(Table, 'BOLLO', ckFloat, 0);
    AddColumn(Table, 'SCONTO', ckFloat, 0); AddColumn(Table, 'IMPORTO', ckFloat, 0);
    AddColumn(Table, 'PIVA', ckLargeInt, 0);
  end
  else if Name = 'movcon.dbf' then
    AddMovconColumns(Table, False)
  else if Name = 'movcon_acq.dbf' then
    AddMovconColumns(Table, True)
  else
    raise Exception.Create('unknown table ' + Name);
end;

function LevelOf(const Name: string): Integer;
begin
  if (Name = 'attiva.dbf') or (Name = 'clientistudio.dbf') or (Name = 'procedure.dbf') or (Name = 'pnt.dbf') then
    Result := 7
  else
    Result := 4;
end;

function CreateTable(const Dir, Name: string): TDbf;
begin
  Result := OpenTable(IncludeTrailingPathDelimiter(Dir) + Name, LevelOf(Name));
  DefineTable(Result, Name);
  Result.CreateTable;
  Result.Open;
end;

procedure CreateAll(const Dir: string);
const
  Names: array[0..10] of string = ('attiva.dbf', 'clientistudio.dbf', 'procedure.dbf', 'pnt.dbf',
    'pconti.dbf', 'pnr.dbf', 'pnr_1.dbf', 'pni.dbf', 'pnr_2.dbf', 'movcon.dbf', 'movcon_acq.dbf');
var
  I: Integer;
begin
  for I := Low(Names) to High(Names) do
    CreateTable(Dir, Names[I]).Free;
end;

procedure StartUp(const Dir: string);
const
  Descriptions: array[0..11] of string = ('Alyante', 'Passpartout', 'Domusmedia',
    'Evoluzione (Fatture vendita)', 'Concerto (Doc. attivi e/o passivi)', 'File excel (Fatture vendita)',
    'File excel (COMEXI)', 'EffeQ (Fatture attive)', 'Fatture in cloud', 'Bollicine(Fatture attive)',
    'File excel (Handshake)', 'Fatture elettroniche (XML)');
var
  Table: TDbf;
  I: Integer;
begin
  CreateTable(Dir, 'attiva.dbf').Free;
  CreateTable(Dir, 'clientistudio.dbf').Free;
  Table := CreateTable(Dir, 'procedure.dbf');
  for I := Low(Descriptions) to High(Descriptions) do
    if not Table.Locate('DESCRIZIONE', Descriptions[I], [loCaseInsensitive]) then
    begin
      Table.Append;
      Table.FieldByName('DESCRIZIONE').AsString := Descriptions[I];
      Table.Post;
    end;
  Table.Free;
end;

procedure AlteredProcedures(const Dir: string);
const
  Descriptions: array[0..12] of string = ('Alyante', 'Passpartout', 'Domusmedia',
    'Evoluzione (Fatture vendita)', 'Concerto (Doc. attivi e/o passivi)', 'File excel (Fatture vendita)',
    'File excel (COMEXI)', 'EffeQ (Fatture attive)', 'Fatture in cloud', 'Bollicine(Fatture attive)',
    'File excel (Handshake)', 'Fatture elettroniche (XML)', 'Gestionale Rossi');
var
  Table: TDbf;
  I: Integer;
begin
  CreateTable(Dir, 'attiva.dbf').Free;
  CreateTable(Dir, 'clientistudio.dbf').Free;
  Table := CreateTable(Dir, 'procedure.dbf');
  for I := Low(Descriptions) to High(Descriptions) do
  begin
    Table.Append;
    Table.FieldByName('DESCRIZIONE').AsString := Descriptions[I];
    Table.Post;
  end;
  Table.First;
  while not Table.EOF do
  begin
    I := Table.FieldByName('CODICE').AsInteger;
    if (I = 2) or (I = 11) then
      Table.Delete
    else
    begin
      if I = 0 then
      begin
        Table.Edit;
        Table.FieldByName('DESCRIZIONE').AsString := 'ALYANTE Start';
        Table.Post;
      end;
      Table.Next;
    end;
  end;
  Table.Free;
end;

procedure AppendProcedure(const FileName, Description: string);
var
  Table: TDbf;
begin
  Table := OpenTable(FileName, 0);
  Table.Open;
  Table.Append;
  Table.FieldByName('DESCRIZIONE').AsString := Description;
  Table.Post;
  WriteLn('CODICE ', Table.FieldByName('CODICE').AsInteger);
  Table.Free;
end;

procedure AddClient(Table: TDbf; const Name, Vat: string; Procedure_: Integer; const Input: string;
  Multinum: Integer);
begin
  Table.Append;
  Table.FieldByName('RAGSOC').AsString := Name;
  Table.FieldByName('INDIRIZZO').AsString := 'Via Roma 1';
  Table.FieldByName('CAP').AsString := '20100';
  Table.FieldByName('CITTA').AsString := 'Milano';
  Table.FieldByName('PROV').AsString := 'MI';
  Table.FieldByName('PIVA').AsString := Vat;
  Table.FieldByName('CODICE_FISCALE').AsString := Vat;
  Table.FieldByName('PROCEDURA').AsInteger := Procedure_;
  Table.FieldByName('PATH_LEGGO').AsString := Input;
  Table.FieldByName('PATH_SCRIVO').AsString := '/srv/velmo/' + Vat;
  if Multinum >= 0 then
    Table.FieldByName('MULTINUM').AsBoolean := Multinum = 1;
  Table.Post;
end;

procedure WriteSamples(const Dir: string);
var
  Table: TDbf;
begin
  Table := CreateTable(Dir, 'attiva.dbf');
  Table.Append;
  Table.FieldByName('RAGSOC').AsString := 'Studio Bianchi & Associati';
  Table.FieldByName('PIVA').AsString := '01234567890';
  Table.Post;
  Table.Free;

  Table := CreateTable(Dir, 'clientistudio.dbf');
  AddClient(Table, 'Alfa S.r.l.', '11111111111', 1, '/srv/alfa/export', 1);
  AddClient(Table, 'Beta S.p.A.', '22222222222', 9, '/srv/beta', 0);
  AddClient(Table, 'Gamma snc', '33333333333', 10, '/srv/gamma/clienti.xlsx', -1);
  AddClient(Table, 'Cancellato', '44444444444', 0, '/srv/delta', 1);
  Table.Delete;
  AddClient(Table, 'Epsilon', '55555555555', 4, '/srv/epsilon', 1);
  Table.Free;

  { Kinds that a user's own tables may carry: numeric with decimals and dates. }
  Table := OpenTable(IncludeTrailingPathDelimiter(Dir) + 'kinds4.dbf', 4);
  AddColumn(Table, 'NOME', ckText, 20);
  AddColumn(Table, 'QTA', ckInteger, 0);
  AddColumn(Table, 'PREZZO', ckFloat, 0);
  AddColumn(Table, 'GRANDE', ckLargeInt, 0);
  AddColumn(Table, 'GIORNO', ckDate, 0);
  AddColumn(Table, 'ATTIVO', ckLogical, 0);
  Table.CreateTable;
  Table.Open;
  Table.Append;
  Table.FieldByName('NOME').AsString := '  spazi davanti';
  Table.FieldByName('QTA').AsInteger := -42;
  Table.FieldByName('PREZZO').AsFloat := 1234.5;
  Table.FieldByName('GRANDE').AsLargeInt := 123456789012345;
  Table.FieldByName('GIORNO').AsDateTime := EncodeDate(2024, 2, 29);
  Table.FieldByName('ATTIVO').AsBoolean := True;
  Table.Post;
  Table.Append;
  Table.FieldByName('NOME').AsString := 'vuoti';
  Table.Post;
  Table.Free;
end;

procedure AppendClient(const FileName, Name: string);
var
  Table: TDbf;
begin
  Table := OpenTable(FileName, 0);
  Table.Open;
  AddClient(Table, Name, '99999999999', 3, '/srv/nuovo', 1);
  WriteLn('ID ', Table.FieldByName('ID').AsInteger);
  Table.Free;
end;

procedure AddClientRow(const FileName, Name, Vat: string; Procedure_: Integer;
  const Input, Output: string; Multinum: Boolean);
var
  Table: TDbf;
begin
  Table := OpenTable(FileName, 0);
  Table.Open;
  Table.Append;
  Table.FieldByName('RAGSOC').AsString := Name;
  Table.FieldByName('PIVA').AsString := Vat;
  Table.FieldByName('PROCEDURA').AsInteger := Procedure_;
  Table.FieldByName('PATH_LEGGO').AsString := Input;
  Table.FieldByName('PATH_SCRIVO').AsString := Output;
  Table.FieldByName('MULTINUM').AsBoolean := Multinum;
  Table.Post;
  WriteLn('ID ', Table.FieldByName('ID').AsInteger);
  Table.Free;
end;

procedure TryOpen(const FileName: string);
var
  Table: TDbf;
begin
  Table := OpenTable(FileName, 0);
  try
    Table.Open;
    WriteLn('OPENED');
  except
    on E: Exception do
      WriteLn('LOCKED');
  end;
  Table.Free;
end;

var
  Command: string;
begin
  DefaultFormatSettings.DecimalSeparator := '.';
  Command := ParamStr(1);
  try
    if Command = 'dump' then
      Dump(ParamStr(2))
    else if Command = 'create-all' then
      CreateAll(ParamStr(2))
    else if Command = 'start-up' then
      StartUp(ParamStr(2))
    else if Command = 'altered-procedures' then
      AlteredProcedures(ParamStr(2))
    else if Command = 'append-procedure' then
      AppendProcedure(ParamStr(2), ParamStr(3))
    else if Command = 'write-samples' then
      WriteSamples(ParamStr(2))
    else if Command = 'append-client' then
      AppendClient(ParamStr(2), ParamStr(3))
    else if Command = 'add-client' then
      AddClientRow(ParamStr(2), ParamStr(3), ParamStr(4), StrToInt(ParamStr(5)), ParamStr(6), ParamStr(7),
        ParamStr(8) = '1')
    else if Command = 'try-open' then
      TryOpen(ParamStr(2))
    else
    begin
      WriteLn(StdErr, 'uso: dbfcheck dump|create-all|start-up|altered-procedures|append-procedure|write-samples|append-client|add-client|try-open ...');
      Halt(2);
    end;
  except
    on E: Exception do
    begin
      WriteLn(StdErr, 'ERRORE: ', E.Message);
      Halt(1);
    end;
  end;
end.
