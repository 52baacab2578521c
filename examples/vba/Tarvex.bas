Attribute VB_Name = "Tarvex"
' Declarations of tarvex.dll for VBA (32- and 64-bit Office) and VB6.
'
' Put tarvex.dll of the host's bitness (bin\x86 for VB6 and 32-bit Office,
' bin\x64 for 64-bit Office) beside the host's document or .exe, or give
' its full path in the Lib clauses.
'
' Strings: every "ByVal ... As String" argument reaches the DLL as the
' host's ANSI text (VB converts it on the way out); a result "As String" is
' the DLL's BSTR of Shift_JIS bytes, which VB converts from the ANSI code
' page (so Japanese text reads right on a system whose code page is 932).
' VB owns the strings it gets back: never pass them to FreeHostString.
'
' Listeners: pass "AddressOf" a Public procedure of a standard module
' (.bas), declared as TarvexStatusListener and TarvexProgressListener below
' (copy them under a name of your own). They are called on the calling thread, while the DLL is inside
' one of its own calls; they must not call the DLL again (such a call is
' refused) and must not raise an error. Remove them (pass 0) before the
' module can be reset (before editing the code in the VBA editor).
'
' The progress listener's two 64-bit counts arrive as Currency, the
' 64-bit integer VB has in every version: VB scales a Currency by 10,000,
' so multiply by 10000 to get bytes (a value of 0.1234 is 1234 bytes).

Option Explicit

' The token TarvexOAuth2TokenProvider hands out once, when the server refused
' the one SetOAuth2Token gave (set it before the job).
Public TarvexNewToken As String

#If VBA7 Then
' Receiving
Public Declare PtrSafe Function ConnectPopServer Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As String, ByVal user As String, ByVal password As String) As Long
Public Declare PtrSafe Function DisConnectPopServer Lib "tarvex.dll" () As Long
Public Declare PtrSafe Function RecvPopCount Lib "tarvex.dll" () As Long
Public Declare PtrSafe Function RecvPopSubject Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function DelPopMail Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare PtrSafe Function RecvPopMail Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function RecvPopMailFile Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function RecvPopSubjectText Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function RecvPopMailText Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function RecvPopMailFiles Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare PtrSafe Function RecvPopUidl Lib "tarvex.dll" (ByVal number As Long) As String
' Sending
Public Declare PtrSafe Function ConnectSmtpServer Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As String) As Long
Public Declare PtrSafe Function SendSmtpMail Lib "tarvex.dll" _
    (ByVal sender As String, ByVal recipient As String, ByVal subject As String, ByVal body As String, _
     ByVal attachmentPath As String) As Long
Public Declare PtrSafe Function DisConnectSmtpServer Lib "tarvex.dll" () As Long
Public Declare PtrSafe Function SendSMTPMailFile Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal smtpHost As String, ByVal sender As String, ByVal recipient As String, _
     ByVal popHost As String, ByVal popUser As String, ByVal popPassword As String, _
     ByVal subject As String, ByVal filePath As String) As Long
Public Declare PtrSafe Sub SetSmtpCredentials Lib "tarvex.dll" (ByVal user As String, ByVal password As String)
' OAuth 2.0: the access token ("" clears it), and a provider asked for a new one
Public Declare PtrSafe Sub SetOAuth2Token Lib "tarvex.dll" (ByVal token As String)
Public Declare PtrSafe Sub SetOAuth2TokenProvider Lib "tarvex.dll" (ByVal provider As LongPtr, ByVal context As LongPtr)
' Host strings (for hosts that take a result as a pointer; VB's own strings need neither)
Public Declare PtrSafe Sub FreeHostString Lib "tarvex.dll" (ByVal text As LongPtr)
Public Declare PtrSafe Function HostStringByteLen Lib "tarvex.dll" (ByVal text As LongPtr) As Long
' Listeners: AddressOf a procedure shaped like the listeners below, or 0 to remove
Public Declare PtrSafe Sub SetStatusListener Lib "tarvex.dll" (ByVal listener As LongPtr, ByVal context As LongPtr)
Public Declare PtrSafe Sub SetProgressListener Lib "tarvex.dll" (ByVal listener As LongPtr, ByVal context As LongPtr)
' Base folder (MAIL, MAIL_TEMP, MAILLOG); "" restores the default; 0 during a job
Public Declare PtrSafe Function SetBaseFolder Lib "tarvex.dll" (ByVal path As String) As Long
' Unicode forms: pass StrPtr(text) for each text; a text result is a pointer
' to the DLL's UTF-16 BSTR, read and freed by TarvexWideResult below
Public Declare PtrSafe Function ConnectPopServerW Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As LongPtr, ByVal user As LongPtr, ByVal password As LongPtr) As Long
Public Declare PtrSafe Function RecvPopSubjectW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopMailW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopMailFileW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopSubjectTextW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopMailTextW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopMailFilesW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function RecvPopUidlW Lib "tarvex.dll" (ByVal number As Long) As LongPtr
Public Declare PtrSafe Function ConnectSmtpServerW Lib "tarvex.dll" (ByVal dialUp As Long, ByVal host As LongPtr) As Long
Public Declare PtrSafe Function SendSmtpMailW Lib "tarvex.dll" _
    (ByVal sender As LongPtr, ByVal recipient As LongPtr, ByVal subject As LongPtr, ByVal body As LongPtr, _
     ByVal attachmentPath As LongPtr) As Long
Public Declare PtrSafe Function SendSMTPMailFileW Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal smtpHost As LongPtr, ByVal sender As LongPtr, ByVal recipient As LongPtr, _
     ByVal popHost As LongPtr, ByVal popUser As LongPtr, ByVal popPassword As LongPtr, _
     ByVal subject As LongPtr, ByVal filePath As LongPtr) As Long
Public Declare PtrSafe Sub SetSmtpCredentialsW Lib "tarvex.dll" (ByVal user As LongPtr, ByVal password As LongPtr)
Public Declare PtrSafe Sub SetOAuth2TokenW Lib "tarvex.dll" (ByVal token As LongPtr)
Public Declare PtrSafe Sub SetStatusListenerW Lib "tarvex.dll" (ByVal listener As LongPtr, ByVal context As LongPtr)
Public Declare PtrSafe Function SetBaseFolderW Lib "tarvex.dll" (ByVal path As LongPtr) As Long
#Else
' Receiving
Public Declare Function ConnectPopServer Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As String, ByVal user As String, ByVal password As String) As Long
Public Declare Function DisConnectPopServer Lib "tarvex.dll" () As Long
Public Declare Function RecvPopCount Lib "tarvex.dll" () As Long
Public Declare Function RecvPopSubject Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function DelPopMail Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopMail Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function RecvPopMailFile Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function RecvPopSubjectText Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function RecvPopMailText Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function RecvPopMailFiles Lib "tarvex.dll" (ByVal number As Long) As String
Public Declare Function RecvPopUidl Lib "tarvex.dll" (ByVal number As Long) As String
' Sending
Public Declare Function ConnectSmtpServer Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As String) As Long
Public Declare Function SendSmtpMail Lib "tarvex.dll" _
    (ByVal sender As String, ByVal recipient As String, ByVal subject As String, ByVal body As String, _
     ByVal attachmentPath As String) As Long
Public Declare Function DisConnectSmtpServer Lib "tarvex.dll" () As Long
Public Declare Function SendSMTPMailFile Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal smtpHost As String, ByVal sender As String, ByVal recipient As String, _
     ByVal popHost As String, ByVal popUser As String, ByVal popPassword As String, _
     ByVal subject As String, ByVal filePath As String) As Long
Public Declare Sub SetSmtpCredentials Lib "tarvex.dll" (ByVal user As String, ByVal password As String)
' OAuth 2.0: the access token ("" clears it), and a provider asked for a new one
Public Declare Sub SetOAuth2Token Lib "tarvex.dll" (ByVal token As String)
Public Declare Sub SetOAuth2TokenProvider Lib "tarvex.dll" (ByVal provider As Long, ByVal context As Long)
' Host strings (for hosts that take a result as a pointer; VB's own strings need neither)
Public Declare Sub FreeHostString Lib "tarvex.dll" (ByVal text As Long)
Public Declare Function HostStringByteLen Lib "tarvex.dll" (ByVal text As Long) As Long
' Listeners: AddressOf a procedure shaped like the listeners below, or 0 to remove
Public Declare Sub SetStatusListener Lib "tarvex.dll" (ByVal listener As Long, ByVal context As Long)
Public Declare Sub SetProgressListener Lib "tarvex.dll" (ByVal listener As Long, ByVal context As Long)
' Base folder (MAIL, MAIL_TEMP, MAILLOG); "" restores the default; 0 during a job
Public Declare Function SetBaseFolder Lib "tarvex.dll" (ByVal path As String) As Long
' Unicode forms: pass StrPtr(text) for each text; a text result is a pointer
' to the DLL's UTF-16 BSTR, read and freed by TarvexWideResult below
Public Declare Function ConnectPopServerW Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal host As Long, ByVal user As Long, ByVal password As Long) As Long
Public Declare Function RecvPopSubjectW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopMailW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopMailFileW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopSubjectTextW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopMailTextW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopMailFilesW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function RecvPopUidlW Lib "tarvex.dll" (ByVal number As Long) As Long
Public Declare Function ConnectSmtpServerW Lib "tarvex.dll" (ByVal dialUp As Long, ByVal host As Long) As Long
Public Declare Function SendSmtpMailW Lib "tarvex.dll" _
    (ByVal sender As Long, ByVal recipient As Long, ByVal subject As Long, ByVal body As Long, _
     ByVal attachmentPath As Long) As Long
Public Declare Function SendSMTPMailFileW Lib "tarvex.dll" _
    (ByVal dialUp As Long, ByVal smtpHost As Long, ByVal sender As Long, ByVal recipient As Long, _
     ByVal popHost As Long, ByVal popUser As Long, ByVal popPassword As Long, _
     ByVal subject As Long, ByVal filePath As Long) As Long
Public Declare Sub SetSmtpCredentialsW Lib "tarvex.dll" (ByVal user As Long, ByVal password As Long)
Public Declare Sub SetOAuth2TokenW Lib "tarvex.dll" (ByVal token As Long)
Public Declare Sub SetStatusListenerW Lib "tarvex.dll" (ByVal listener As Long, ByVal context As Long)
Public Declare Function SetBaseFolderW Lib "tarvex.dll" (ByVal path As Long) As Long
#End If

' The status listener: one status line ("hh:mm:ss message", Shift_JIS) as a
' pointer to its NUL-terminated bytes. TarvexText turns it into a String.
#If VBA7 Then
Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal text As LongPtr) As Long
Private Declare PtrSafe Sub CopyMemory Lib "kernel32" Alias "RtlMoveMemory" _
    (ByRef destination As Any, ByVal source As LongPtr, ByVal length As LongPtr)

Public Sub TarvexStatusListener(ByVal line As LongPtr, ByVal context As LongPtr)
    Debug.Print TarvexText(line)
End Sub

' The progress listener: bytes done and the total (-1 when unknown), each a
' 64-bit count that VB holds as Currency (scaled by 10,000).
Public Sub TarvexProgressListener(ByVal done As Currency, ByVal total As Currency, ByVal context As LongPtr)
    If total > 0 Then
        Application.StatusBar = Format(done * 10000, "#,##0") & " / " & Format(total * 10000, "#,##0") & " bytes"
    Else
        Application.StatusBar = Format(done * 10000, "#,##0") & " bytes"
    End If
    DoEvents
End Sub

Public Function TarvexText(ByVal text As LongPtr) As String
    Dim length As Long
    Dim bytes() As Byte
    length = lstrlenA(text)
    If length = 0 Then Exit Function
    ReDim bytes(0 To length - 1)
    CopyMemory bytes(0), text, length
    TarvexText = StrConv(bytes, vbUnicode)
End Function

Private Declare PtrSafe Function lstrlenW Lib "kernel32" (ByVal text As LongPtr) As Long

' The Unicode status listener (SetStatusListenerW): the line as UTF-16.
Public Sub TarvexStatusListenerW(ByVal line As LongPtr, ByVal context As LongPtr)
    Debug.Print TarvexWideText(line)
End Sub

' The text at a UTF-16 pointer as a String.
Public Function TarvexWideText(ByVal text As LongPtr) As String
    Dim length As Long
    If text = 0 Then Exit Function
    length = lstrlenW(text)
    If length = 0 Then Exit Function
    TarvexWideText = String$(length, vbNullChar)
    CopyMemory ByVal StrPtr(TarvexWideText), text, length * 2
End Function

' A W export's text result as a String; the DLL's string is freed.
Public Function TarvexWideResult(ByVal result As LongPtr) As String
    TarvexWideResult = TarvexWideText(result)
    If result <> 0 Then FreeHostString result
End Function

' The OAuth 2.0 token provider (SetOAuth2TokenProvider): writes a new token's
' bytes to 'token' (room for 'capacity') and tells their count; 0: none.
Public Function TarvexOAuth2TokenProvider(ByVal token As LongPtr, ByVal capacity As Long, ByVal context As LongPtr) As Long
    Dim bytes() As Byte
    If Len(TarvexNewToken) = 0 Then Exit Function
    bytes = StrConv(TarvexNewToken, vbFromUnicode)
    If UBound(bytes) + 1 >= capacity Then Exit Function
    CopyMemory ByVal token, VarPtr(bytes(0)), UBound(bytes) + 1
    TarvexOAuth2TokenProvider = UBound(bytes) + 1
    TarvexNewToken = ""
End Function
#Else
Private Declare Function lstrlenA Lib "kernel32" (ByVal text As Long) As Long
Private Declare Sub CopyMemory Lib "kernel32" Alias "RtlMoveMemory" _
    (ByRef destination As Any, ByVal source As Long, ByVal length As Long)

Public Sub TarvexStatusListener(ByVal line As Long, ByVal context As Long)
    Debug.Print TarvexText(line)
End Sub

' The progress listener: bytes done and the total (-1 when unknown), each a
' 64-bit count that VB holds as Currency (scaled by 10,000).
Public Sub TarvexProgressListener(ByVal done As Currency, ByVal total As Currency, ByVal context As Long)
    If total > 0 Then
        Debug.Print Format(done * 10000, "#,##0") & " / " & Format(total * 10000, "#,##0") & " bytes"
    Else
        Debug.Print Format(done * 10000, "#,##0") & " bytes"
    End If
End Sub

Public Function TarvexText(ByVal text As Long) As String
    Dim length As Long
    Dim bytes() As Byte
    length = lstrlenA(text)
    If length = 0 Then Exit Function
    ReDim bytes(0 To length - 1)
    CopyMemory bytes(0), text, length
    TarvexText = StrConv(bytes, vbUnicode)
End Function
Private Declare Function lstrlenW Lib "kernel32" (ByVal text As Long) As Long

' The Unicode status listener (SetStatusListenerW): the line as UTF-16.
Public Sub TarvexStatusListenerW(ByVal line As Long, ByVal context As Long)
    Debug.Print TarvexWideText(line)
End Sub

' The text at a UTF-16 pointer as a String.
Public Function TarvexWideText(ByVal text As Long) As String
    Dim length As Long
    If text = 0 Then Exit Function
    length = lstrlenW(text)
    If length = 0 Then Exit Function
    TarvexWideText = String$(length, vbNullChar)
    CopyMemory ByVal StrPtr(TarvexWideText), text, length * 2
End Function

' A W export's text result as a String; the DLL's string is freed.
Public Function TarvexWideResult(ByVal result As Long) As String
    TarvexWideResult = TarvexWideText(result)
    If result <> 0 Then FreeHostString result
End Function
' The OAuth 2.0 token provider (SetOAuth2TokenProvider): writes a new token's
' bytes to 'token' (room for 'capacity') and tells their count; 0: none.
Public Function TarvexOAuth2TokenProvider(ByVal token As Long, ByVal capacity As Long, ByVal context As Long) As Long
    Dim bytes() As Byte
    If Len(TarvexNewToken) = 0 Then Exit Function
    bytes = StrConv(TarvexNewToken, vbFromUnicode)
    If UBound(bytes) + 1 >= capacity Then Exit Function
    CopyMemory ByVal token, VarPtr(bytes(0)), UBound(bytes) + 1
    TarvexOAuth2TokenProvider = UBound(bytes) + 1
    TarvexNewToken = ""
End Function
#End If
