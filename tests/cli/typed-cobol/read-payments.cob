      *> Reads the payment records that typed-cobol.sh has padwright-cli
      *> write, and prints each record's fields as COBOL sees them, one
      *> line a record, then the totals and the number of records.
      *> usage: read-payments line|fixed FILE
      *> "line" reads LINE SEQUENTIAL records, "fixed" 80-byte ones.
      *> Checks, one letter each (Y or N): the id, the amount, both fees
      *> and the date are NUMERIC, the date is a real one, the filler is
      *> blank.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. read-payments.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT LINE-FILE ASSIGN TO INPUT-PATH
               ORGANIZATION LINE SEQUENTIAL
               FILE STATUS FILE-STATUS.
           SELECT FIXED-FILE ASSIGN TO INPUT-PATH
               ORGANIZATION SEQUENTIAL
               FILE STATUS FILE-STATUS.
       DATA DIVISION.
       FILE SECTION.
       FD  LINE-FILE.
       01  LINE-RECORD              PIC X(80).
       FD  FIXED-FILE
           RECORD CONTAINS 80 CHARACTERS.
       01  FIXED-RECORD             PIC X(80).
       WORKING-STORAGE SECTION.
       01  READING-MODE             PIC X(5).
       01  INPUT-PATH               PIC X(4096).
       01  FILE-STATUS              PIC XX.
       01  END-OF-FILE              PIC X VALUE "N".
       01  PAYMENT.
           05  PAY-KIND             PIC X.
           05  PAY-ID               PIC 9(8).
           05  PAY-NAME             PIC X(30).
           05  PAY-AMOUNT           PIC S9(7)V99.
           05  PAY-FEE              PIC S9(7)V99
                                    SIGN LEADING SEPARATE.
           05  PAY-FEE-TRAILING     PIC S9(7)V99
                                    SIGN TRAILING SEPARATE.
           05  PAY-DATE             PIC 9(8).
           05  PAY-DATE-PARTS REDEFINES PAY-DATE.
               10  PAY-YEAR         PIC 9(4).
               10  PAY-MONTH        PIC 99.
               10  PAY-DAY          PIC 99.
           05  PAY-FILLER           PIC X(4).
       01  TOTAL-AMOUNT             PIC S9(9)V99 VALUE ZERO.
       01  TOTAL-FEE                PIC S9(9)V99 VALUE ZERO.
       01  RECORDS-READ             PIC 9(6) VALUE ZERO.
       01  SHOWN-ID                 PIC Z(7)9.
       01  SHOWN-AMOUNT             PIC -(8)9.99.
       01  SHOWN-FEE                PIC -(8)9.99.
       01  SHOWN-FEE-TRAILING       PIC -(8)9.99.
       01  SHOWN-TOTAL              PIC -(10)9.99.
       01  CHECKS.
           05  ID-CHECK             PIC X.
           05  AMOUNT-CHECK         PIC X.
           05  FEE-CHECK            PIC X.
           05  FEE-TRAILING-CHECK   PIC X.
           05  DATE-CHECK           PIC X.
           05  FILLER-CHECK         PIC X.
       PROCEDURE DIVISION.
           ACCEPT READING-MODE FROM ARGUMENT-VALUE
           ACCEPT INPUT-PATH FROM ARGUMENT-VALUE
           IF READING-MODE = "line"
               OPEN INPUT LINE-FILE
           ELSE
               OPEN INPUT FIXED-FILE
           END-IF
           IF FILE-STATUS NOT = "00"
               DISPLAY "cannot open " FUNCTION TRIM(INPUT-PATH)
                   ": status " FILE-STATUS UPON SYSERR
               STOP RUN RETURNING 1
           END-IF
           PERFORM UNTIL END-OF-FILE = "Y"
               IF READING-MODE = "line"
                   READ LINE-FILE INTO PAYMENT
                       AT END MOVE "Y" TO END-OF-FILE
                   END-READ
               ELSE
                   READ FIXED-FILE INTO PAYMENT
                       AT END MOVE "Y" TO END-OF-FILE
                   END-READ
               END-IF
               IF END-OF-FILE = "N"
      *>           A fixed file's short last record reads with status 04.
                   IF FILE-STATUS NOT = "00"
                       DISPLAY "cannot read record " RECORDS-READ
                           ": status " FILE-STATUS UPON SYSERR
                       STOP RUN RETURNING 1
                   END-IF
                   PERFORM SHOW-PAYMENT
               END-IF
           END-PERFORM
           IF READING-MODE = "line"
               CLOSE LINE-FILE
           ELSE
               CLOSE FIXED-FILE
           END-IF
           MOVE TOTAL-AMOUNT TO SHOWN-TOTAL
           DISPLAY "total amount|" SHOWN-TOTAL
           MOVE TOTAL-FEE TO SHOWN-TOTAL
           DISPLAY "total fee|" SHOWN-TOTAL
           DISPLAY "records|" RECORDS-READ
           STOP RUN.

       SHOW-PAYMENT.
           ADD 1 TO RECORDS-READ
           MOVE ALL "N" TO CHECKS
           IF PAY-ID IS NUMERIC MOVE "Y" TO ID-CHECK END-IF
           IF PAY-AMOUNT IS NUMERIC MOVE "Y" TO AMOUNT-CHECK END-IF
           IF PAY-FEE IS NUMERIC MOVE "Y" TO FEE-CHECK END-IF
           IF PAY-FEE-TRAILING IS NUMERIC
               MOVE "Y" TO FEE-TRAILING-CHECK
           END-IF
           IF PAY-DATE IS NUMERIC
               IF FUNCTION TEST-DATE-YYYYMMDD(PAY-DATE) = 0
                   MOVE "Y" TO DATE-CHECK
               END-IF
           END-IF
           IF PAY-FILLER = SPACES MOVE "Y" TO FILLER-CHECK END-IF
           MOVE PAY-ID TO SHOWN-ID
           MOVE PAY-AMOUNT TO SHOWN-AMOUNT
           MOVE PAY-FEE TO SHOWN-FEE
           MOVE PAY-FEE-TRAILING TO SHOWN-FEE-TRAILING
           ADD PAY-AMOUNT TO TOTAL-AMOUNT
           ADD PAY-FEE TO TOTAL-FEE
           DISPLAY PAY-KIND "|" SHOWN-ID "|" PAY-NAME "|"
               SHOWN-AMOUNT "|" SHOWN-FEE "|" SHOWN-FEE-TRAILING "|"
               PAY-YEAR "-" PAY-MONTH "-" PAY-DAY "|" CHECKS.
